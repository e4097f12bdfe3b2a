/*
 * Serves scripted HTTP answers on the loopback address, optionally over TLS, and holds the openssl
 * and tinyproxy helpers that the TLS and proxy tests need. TestReply's factories build whole
 * responses as raw byte pieces, and serve maps a request path to one of them. Each connection
 * collects bytes until the header's blank line, records that request once, looks up its path, then
 * writes the reply's pieces one by one through event-loop timers and closes unless the reply keeps
 * the connection. TestCertificates issues a two-day authority and server certificates signed by
 * it; TestProxy runs tinyproxy as a child process for the object's lifetime.
 */
#include "testhttpserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

QByteArray header(int code, const QByteArray &reason, const QByteArray &extra) {
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\nServer: rvx-test\r\n" + extra +
           "\r\n";
}

void runOpenssl(const QStringList &arguments) {
    QProcess openssl;
    // Merged channels, so the qFatal message carries openssl's output and its errors together.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(u' ')), openssl.readAll().constData());
}

// A new P-256 key without a pass phrase, written to `keyPath`.
QStringList newKeyArguments(const QString &keyPath) {
    return {QStringLiteral("-newkey"),
            QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"),
            QStringLiteral("-keyout"),
            keyPath};
}

} // namespace

TestReply TestReply::withBody(const QByteArray &body, int code, const QByteArray &reason) {
    // Content-Length is the body's byte count, for example 7 for "missing", so the client knows
    // where the body ends without a close.
    return raw(header(code, reason, "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body);
}

TestReply TestReply::chunked(const QList<QByteArray> &chunks) {
    QByteArray bytes = header(200, "OK", "Transfer-Encoding: chunked\r\n");
    // Each chunk is its size in hexadecimal, CRLF, the data and CRLF, so a 26-byte chunk is
    // announced as "1a"; the closing "0" chunk and empty trailer end the body.
    for (const QByteArray &chunk : chunks)
        bytes += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    return raw(bytes + "0\r\n\r\n");
}

TestReply TestReply::untilClose(const QByteArray &body) {
    // No length and no chunking: the body ends only when the connection closes, which follows the
    // single piece because closeAfter defaults to true.
    return raw(header(200, "OK", {}) + body);
}

TestReply TestReply::redirect(const QByteArray &location, int code) {
    const QByteArray page = "moved";
    // The five-byte page matches the Content-Length: 5 above; the reason phrase stays "Found"
    // whatever code is passed.
    return raw(header(code, "Found", "Location: " + location + "\r\nContent-Length: 5\r\n") + page);
}

TestReply TestReply::raw(const QByteArray &bytes) {
    TestReply reply;
    reply.pieces = {bytes};
    return reply;
}

TestReply TestReply::slow(const QByteArray &body, int count, int pauseMs) {
    TestReply reply;
    reply.pauseMs = pauseMs;
    reply.pieces = {header(200, "OK", "Content-Length: " + QByteArray::number(body.size()) + "\r\n")};
    // The piece size rounds up so that count pieces cover the whole body: 10 bytes in 3 pieces
    // gives size 4 and pieces of 4, 4 and 2. Fewer pieces can result: 9 bytes in 4 gives size 3
    // and only three pieces. An empty body leaves just the header piece.
    const qsizetype size = (body.size() + count - 1) / count;
    for (qsizetype at = 0; at < body.size(); at += size)
        reply.pieces.append(body.mid(at, size));
    return reply;
}

TestReply TestReply::silent() {
    TestReply reply;
    // No pieces: answer writes nothing, and with closeAfter false the connection stays open, so
    // the client waits until its own timeout.
    reply.closeAfter = false;
    return reply;
}

TestHttpServer::TestHttpServer(QObject *parent)
    : QTcpServer(parent) {}

void TestHttpServer::useTls(const QSslCertificate &certificate, const QSslKey &key) {
    tls_ = true;
    certificate_ = certificate;
    key_ = key;
}

bool TestHttpServer::start() {
    // Port 0 lets the system choose a free port; url() and portNumber() read it back after listen
    // succeeds.
    return listen(QHostAddress::LocalHost, 0);
}

QString TestHttpServer::url(const QString &path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(serverPort())
        .arg(path);
}

void TestHttpServer::serve(const QByteArray &path, const TestReply &reply) {
    // A second serve for the same path replaces the first reply. Paths must match the request
    // target byte for byte, query included.
    routes_.insert(path, reply);
}

void TestHttpServer::incomingConnection(qintptr descriptor) {
    // A QSslSocket also serves plain connections: until startServerEncryption is called it passes
    // bytes through unencrypted.
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The socket deletes itself once the client goes, so the server keeps no list of connections.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QIODevice::readyRead, this, [this, socket] { readRequest(socket); });
    if (tls_) {
        socket->setLocalCertificate(certificate_);
        socket->setPrivateKey(key_);
        // A failed handshake also deletes the socket, for example when the client rejects the
        // certificate.
        connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
        // Both handlers are connected before the handshake starts, so no readyRead is missed;
        // decrypted request bytes arrive through the same readyRead.
        socket->startServerEncryption();
    }
}

void TestHttpServer::readRequest(QTcpSocket *socket) {
    // Bytes collect in a dynamic property on the socket, because one request can arrive over
    // several readyRead signals.
    QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    socket->setProperty("received", received);
    const qsizetype end = received.indexOf("\r\n\r\n");
    // Nothing happens until the blank line after the headers has arrived. The "answered" flag
    // gives each connection exactly one reply, so any later request on the same connection, or a
    // request body, is never answered.
    if (end < 0 || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const QByteArray request = received.left(end + 4);
    requests_.append(request);
    // The target is the second space-separated word of the request line: "/Updates.txt" in "GET
    // /Updates.txt HTTP/1.1".
    QByteArray target = request.split(' ').value(1);
    // A proxied request names the absolute URL; reducing it to its path lets proxied and direct
    // requests reach the same route.
    if (target.startsWith("http://") || target.startsWith("https://"))
        target = QUrl::fromEncoded(target).path(QUrl::FullyEncoded).toLatin1();
    const auto route = routes_.constFind(target);
    answer(socket, route != routes_.cend() ? *route : TestReply::withBody("missing", 404, "Not Found"), 0);
}

void TestHttpServer::answer(QTcpSocket *socket, const TestReply &reply, qsizetype piece) {
    // First called with piece 0; each call writes one piece and, if more remain, schedules the
    // next one pauseMs later.
    if (piece < reply.pieces.size()) {
        socket->write(reply.pieces.at(piece));
        if (piece + 1 < reply.pieces.size()) {
            // QPointer, because the client may disconnect during the pause, which deletes the
            // socket; the timer then finds a null pointer and stops.
            const QPointer<QTcpSocket> guarded(socket);
            // reply is captured by value, so its pieces outlive the call that started the answer.
            QTimer::singleShot(reply.pauseMs, this, [this, guarded, reply, piece] {
                if (guarded && guarded->state() == QAbstractSocket::ConnectedState)
                    answer(guarded, reply, piece + 1);
            });
            return;
        }
    }
    // Reached after the last piece, or at once for a reply without pieces.
    if (reply.closeAfter)
        socket->disconnectFromHost();
}

TestCertificates::TestCertificates(const QString &folder)
    : folder_(folder) {
    // A self-signed authority, valid for two days, with CA basic constraints and
    // certificate-signing key usage, so TLS clients accept it as an issuer.
    runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} +
               newKeyArguments(folder + QStringLiteral("/ca.key")) +
               QStringList{QStringLiteral("-out"), folder + QStringLiteral("/ca.crt"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=RVX Test CA"), QStringLiteral("-addext"),
                           QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                           QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // value(0) gives a null certificate if the file holds none.
    authority_ = QSslCertificate::fromPath(folder + QStringLiteral("/ca.crt")).value(0);
}

QPair<QSslCertificate, QSslKey> TestCertificates::serverCertificate(const QString &name,
                                                                    const QString &altNames) const {
    // All files are named after `name`, so each name gets its own .ext, .key, .csr and .crt;
    // reusing a name overwrites them.
    const QString base = folder_ + QLatin1Char('/') + name;
    QFile extensions(base + QStringLiteral(".ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        qFatal("cannot write the certificate extensions");
    // The alternative names and the serverAuth usage reach the certificate through this extension
    // file, which the signing step reads with -extfile.
    extensions.write("subjectAltName=" + altNames.toLatin1() + "\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const QStringList request = QStringList{QStringLiteral("req")} +
                                newKeyArguments(base + QStringLiteral(".key")) +
                                QStringList{QStringLiteral("-out"), base + QStringLiteral(".csr"),
                                            QStringLiteral("-subj"), QStringLiteral("/CN=") + name};
    const QStringList sign = {QStringLiteral("x509"),
                              QStringLiteral("-req"),
                              QStringLiteral("-in"),
                              base + QStringLiteral(".csr"),
                              QStringLiteral("-CA"),
                              folder_ + QStringLiteral("/ca.crt"),
                              QStringLiteral("-CAkey"),
                              folder_ + QStringLiteral("/ca.key"),
                              QStringLiteral("-CAcreateserial"),
                              QStringLiteral("-days"),
                              QStringLiteral("2"),
                              QStringLiteral("-extfile"),
                              extensions.fileName(),
                              QStringLiteral("-out"),
                              base + QStringLiteral(".crt")};
    // The order matters: the request step writes the .csr and the key that the signing step and
    // the code below read.
    runOpenssl(request);
    runOpenssl(sign);
    QFile keyFile(base + QStringLiteral(".key"));
    if (!keyFile.open(QIODevice::ReadOnly))
        qFatal("missing server key");
    return {QSslCertificate::fromPath(base + QStringLiteral(".crt")).value(0),
            QSslKey(keyFile.readAll(), QSsl::Ec)};
}

TestProxy::TestProxy(const QString &folder) {
    // Listening on port 0 finds a free port, which is then released for tinyproxy to bind.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return;
    port_ = probe.serverPort();
    probe.close();
    const QString configPath = folder + QStringLiteral("/tinyproxy.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write("Port " + QByteArray::number(port_) +
                 "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Warning\n");
    config.close();
    process_ = new QProcess;
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -d keeps tinyproxy in the foreground, so this QProcess owns it and the destructor can stop
    // it.
    process_->start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), configPath});
    if (!process_->waitForStarted(5000))
        return;
    // Ready once it accepts a connection.
    const QDeadlineTimer deadline(5000);
    // Tries a connection for up to 200 ms, then sleeps 50 ms, until the 5-second deadline; the
    // first accepted connection ends the wait. Past the deadline the constructor simply returns.
    while (!deadline.hasExpired()) {
        QTcpSocket probeClient;
        probeClient.connectToHost(QHostAddress::LocalHost, port_);
        if (probeClient.waitForConnected(200))
            return;
        QThread::msleep(50);
    }
}

TestProxy::~TestProxy() {
    if (!process_)
        return;
    // Asks politely first and kills only if the process has not ended within 3 s.
    process_->terminate();
    if (!process_->waitForFinished(3000))
        process_->kill();
    process_->waitForFinished(1000);
    delete process_;
}

bool TestProxy::isRunning() const {
    return process_ && process_->state() == QProcess::Running;
}
