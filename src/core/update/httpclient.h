#pragma once

#include "core/update/httprequest.h"
#include "core/update/httpresponse.h"

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QStringList>
#include <QTimer>

class QSslSocket;

// A small HTTP/1.0 client for the update: GET into a stream, HEAD for the size, an optional proxy,
// redirections, and "https://" with the server's certificate and host name verified. It runs on the
// thread that owns it and starts no threads. get(), head() and close() wait in a nested event loop, so
// timers, clicks and the client's own data events keep running while they wait.
class HttpClient : public QObject {
    Q_OBJECT

public:
    // The name appears in the "busy" failure.
    explicit HttpClient(const QString &componentName, QObject *parent = nullptr);
    ~HttpClient() override;

    QString url() const { return url_; }
    void setUrl(const QString &url) { url_ = url; }
    // Proxy host, optionally with ":port"; empty means a direct connection.
    QString proxy() const { return proxy_; }
    void setProxy(const QString &proxy) { proxy_ = proxy; }
    // Used when the proxy names no port itself.
    QString proxyPort() const { return proxyPort_; }
    void setProxyPort(const QString &port) { proxyPort_ = port; }
    HttpRequestHeaders &requestHeaders() { return headers_; }
    void setFollowRelocation(bool follow) { followRelocation_ = follow; }
    void setLocationChangeMaxCount(int count) { locationChangeMaxCount_ = count; }
    // The device that receives response bodies; none for HEAD. Not owned.
    QIODevice *receiveStream() const { return receiveStream_; }
    void setReceiveStream(QIODevice *stream) { receiveStream_ = stream; }
    // Certificate authorities trusted besides the system's, for a private update server.
    void addCaCertificates(const QList<QSslCertificate> &certificates);
    // A request that receives nothing for this long fails.
    void setIdleTimeout(int milliseconds) { idleTimer_.setInterval(milliseconds); }

    // Results of the last request.
    int statusCode() const { return statusCode_; }
    QString reasonPhrase() const { return reasonPhrase_; }
    // The status line and header lines of the last response, as received, in order.
    QStringList receivedHeader() const { return receivedHeader_; }
    // Body bytes of this request; starts at 0 again at each redirection.
    qint64 receivedCount() const { return receivedCount_; }
    bool isBusy() const { return busy_; }

    // Send the request and wait until it has ended. A status above 399 other than 401 and 407 throws
    // HttpError; so does a failure below HTTP. A body that cannot be written throws RvxError. A request
    // started while one runs throws HttpError code 1.
    void get();
    void head();
    // Ends a running request at once: 404 "Connection aborted on request"; without one, 200 "OK".
    void abort();
    // Closes the connection, waits until it is closed, and leaves 200 "OK".
    void close();

    // The same requests without waiting; requestDone() tells when they have ended.
    void startGet();
    void startHead();

signals:
    // One block of body data, already counted in receivedCount() and written to the receive stream.
    void docData(const QByteArray &block);
    void requestDone();

private:
    enum class Phase { Idle, Connecting, Tunnelling, Receiving, Closing };

    void start(const QByteArray &method);
    void waitUntilDone();
    void raiseOutcome() const;
    void connectToTarget();
    void onConnected();
    void onEncrypted();
    void onReadyRead();
    void onSocketError();
    void onIdleTimeout();
    void sendRequest();
    void readTunnelAnswer();
    void readResponse();
    bool followRedirection();
    bool deliver(const QByteArray &block);
    void finishResponse();
    void finish(int code, const QString &reason);
    void dropSocket();

    QString componentName_;
    QString url_;
    QString proxy_;
    QString proxyPort_ = QStringLiteral("80");
    HttpRequestHeaders headers_;
    bool followRelocation_ = true;
    int locationChangeMaxCount_ = 5;
    QPointer<QIODevice> receiveStream_;
    QList<QSslCertificate> extraCaCertificates_;

    int statusCode_ = 0;
    QString reasonPhrase_;
    QStringList receivedHeader_;
    qint64 receivedCount_ = 0;
    bool busy_ = false;
    QString writeError_;

    Phase phase_ = Phase::Idle;
    QByteArray method_;
    HttpTarget target_;
    bool viaProxy_ = false;
    int redirections_ = 0;
    QSslSocket *socket_ = nullptr;
    bool connected_ = false;
    QStringList tlsErrors_;
    QByteArray inbound_;
    HttpResponseParser parser_;
    bool headerSeen_ = false;
    quint64 generation_ = 0;
    QTimer idleTimer_;
};
