#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

// What the server sends for one path: pieces of raw response bytes, the later ones after a pause, and
// then it closes the connection (or keeps it open).
struct TestReply {
    QList<QByteArray> pieces;
    int pauseMs = 0;
    bool closeAfter = true;

    // Complete answers.
    static TestReply withBody(const QByteArray &body, int code = 200, const QByteArray &reason = "OK");
    static TestReply chunked(const QList<QByteArray> &chunks);
    static TestReply untilClose(const QByteArray &body);
    static TestReply redirect(const QByteArray &location, int code = 302);
    // Raw bytes exactly as given.
    static TestReply raw(const QByteArray &bytes);
    // The body in `count` pieces with a pause between them.
    static TestReply slow(const QByteArray &body, int count, int pauseMs);
    // Accepts the request and never answers.
    static TestReply silent();
};

// A small HTTP server on 127.0.0.1 for the client tests. It runs on the test's own event loop, which the
// client's waits keep turning. It can speak TLS with a given certificate.
class TestHttpServer : public QTcpServer {
    Q_OBJECT

public:
    explicit TestHttpServer(QObject *parent = nullptr);

    void useTls(const QSslCertificate &certificate, const QSslKey &key);
    // Starts listening on a free port of 127.0.0.1; false on failure.
    bool start();
    QString url(const QString &path) const;
    quint16 portNumber() const { return serverPort(); }

    // An unknown path is answered 404 with a short page.
    void serve(const QByteArray &path, const TestReply &reply);
    // The request texts received, in order, up to and including their empty line.
    QList<QByteArray> requests() const { return requests_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const TestReply &reply, qsizetype piece);

    bool tls_ = false;
    QSslCertificate certificate_;
    QSslKey key_;
    QHash<QByteArray, TestReply> routes_;
    QList<QByteArray> requests_;
};

// A test certificate authority and server certificates it signed, made with openssl in a folder.
class TestCertificates {
public:
    // Makes the authority in `folder`.
    explicit TestCertificates(const QString &folder);

    QSslCertificate authority() const { return authority_; }
    // A server certificate for the given subject alternative names, e.g. "IP:127.0.0.1".
    QPair<QSslCertificate, QSslKey> serverCertificate(const QString &name, const QString &altNames) const;

private:
    QString folder_;
    QSslCertificate authority_;
};

// tinyproxy on a free port of 127.0.0.1, in the foreground, stopped when this object goes.
class TestProxy {
public:
    explicit TestProxy(const QString &folder);
    ~TestProxy();
    TestProxy(const TestProxy &) = delete;
    TestProxy &operator=(const TestProxy &) = delete;

    bool isRunning() const;
    quint16 port() const { return port_; }

private:
    class QProcess *process_ = nullptr;
    quint16 port_ = 0;
};
