/*
 * An HTTP client over one QSslSocket that can either block or work asynchronously. start resets
 * the per-request state, parses the URL and calls connectToTarget. That opens the socket directly,
 * with TLS, or through a proxy, where https runs in a tunnel. Socket signals then drive phase_:
 * Connecting, Tunnelling, Receiving, Closing and Idle. readResponse feeds the parser, delivers the
 * body and follows redirections by reconnecting. Every ending passes through finish, which emits
 * requestDone once; get and head wait for it in a local event loop, then raiseOutcome turns the
 * result into exceptions. generation_ lets code that was interrupted see that its connection has
 * been replaced.
 */
#include "core/update/httpclient.h"

#include "core/platform/systemerror.h"
#include "core/update/httperror.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

#include <cerrno>
#include <optional>
#include <utility>

namespace {

// The idle timer restarts on start, on connect and on each read. 30 s without socket activity ends
// the request with 404.
constexpr int defaultIdleTimeoutMs = 30'000;
// close waits at most this long for the server to confirm the disconnect.
constexpr int closeWaitMs = 5'000;

// Used with status 404 both by abort and when the client is deleted during waitUntilDone.
const QString abortedReason = QStringLiteral("Connection aborted on request");

// The system's number for a socket failure, as the operator's message shows it.
int systemErrorNumber(QAbstractSocket::SocketError error) {
    // Errors not listed here return the Qt enumerator's value, not a system number.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return ECONNRESET;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::NetworkError:
        return ENETUNREACH;
    case QAbstractSocket::SocketAccessError:
        return EACCES;
    case QAbstractSocket::SocketResourceError:
        return ENOBUFS;
    case QAbstractSocket::AddressInUseError:
        return EADDRINUSE;
    default:
        return int(error);
    }
}

struct ProxyAddress {
    QString host;
    quint16 port = 0;
};

// "host" or "host:port"; the port setting applies when the host names none.
std::optional<ProxyAddress> readProxyAddress(const QString &proxy, const QString &proxyPort) {
    // "proxy.local:8080" with a port setting of "80" gives host "proxy.local" and port 8080. A
    // host with "]" or more than one colon keeps the port setting, so a bare IPv6 address is never
    // split.
    ProxyAddress address{proxy.trimmed(), 0};
    QString portText = proxyPort.trimmed();
    const qsizetype colon = address.host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !address.host.contains(QLatin1Char(']')) && address.host.count(QLatin1Char(':')) == 1) {
        portText = address.host.mid(colon + 1);
        address.host.truncate(colon);
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    // A port that is not a number, or is 0, or is above 65535, gives nothing, and connectToTarget
    // then ends the request with 404.
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    address.port = quint16(port);
    return address;
}

} // namespace

HttpClient::HttpClient(const QString &componentName, QObject *parent)
    : QObject(parent)
    , componentName_(componentName) {
    setObjectName(componentName);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(defaultIdleTimeoutMs);
    connect(&idleTimer_, &QTimer::timeout, this, &HttpClient::onIdleTimeout);
}

HttpClient::~HttpClient() {
    // Only releases the socket; requestDone is not emitted from here.
    dropSocket();
}

void HttpClient::addCaCertificates(const QList<QSslCertificate> &certificates) {
    extraCaCertificates_ += certificates;
}

// Blocking: returns after the request has ended, and throws through raiseOutcome. startGet and
// startHead return at once, and their end is signalled by requestDone.
void HttpClient::get() {
    start("GET");
    waitUntilDone();
    raiseOutcome();
}

void HttpClient::head() {
    start("HEAD");
    waitUntilDone();
    raiseOutcome();
}

void HttpClient::startGet() {
    start("GET");
}

void HttpClient::startHead() {
    start("HEAD");
}

void HttpClient::abort() {
    // While busy this ends the request as failed. Otherwise it only resets the status to 200 "OK",
    // without a signal.
    if (busy_)
        finish(404, abortedReason);
    else
        finish(200, QStringLiteral("OK"));
}

void HttpClient::close() {
    // Closing makes onReadyRead and onSocketError ignore the socket, and the timer is stopped so
    // it cannot finish first. The loop runs only if the disconnect did not complete at once, and
    // it ends on disconnected or after closeWaitMs.
    if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState) {
        phase_ = Phase::Closing;
        idleTimer_.stop();
        QEventLoop loop;
        connect(socket_, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(closeWaitMs, &loop, &QEventLoop::quit);
        socket_->disconnectFromHost();
        if (socket_->state() != QAbstractSocket::UnconnectedState)
            loop.exec();
    }
    finish(200, QStringLiteral("OK"));
}

void HttpClient::start(const QByteArray &method) {
    // Only one request at a time; a second start throws HttpError with code 1.
    if (busy_)
        throw HttpError(1, QStringLiteral("HTTP component %1 is busy").arg(componentName_));
    busy_ = true;
    method_ = method;
    redirections_ = 0;
    statusCode_ = 0;
    reasonPhrase_.clear();
    receivedHeader_.clear();
    receivedCount_ = 0;
    writeError_.clear();
    // A URL that cannot be parsed ends the request through finish before start returns.
    // waitUntilDone then finds busy_ false and does not wait.
    try {
        target_ = parseHttpTarget(url_);
    } catch (const HttpError &error) {
        finish(error.statusCode(), error.reasonPhrase());
        return;
    }
    connectToTarget();
}

void HttpClient::waitUntilDone() {
    if (!busy_)
        return;
    // The guard and the destroyed connection let the wait end safely when a handler deletes the
    // client. The function then throws without touching any member.
    const QPointer<HttpClient> self(this);
    QEventLoop loop;
    connect(this, &HttpClient::requestDone, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit); // a handler may delete the client
    loop.exec();
    if (!self)
        throw HttpError(404, abortedReason);
    // The loop also ends when the application is terminating; the request must not outlive the wait.
    if (busy_)
        abort();
}

void HttpClient::raiseOutcome() const {
    // A storage failure is raised as RvxError even though finish recorded it as 404. Codes 401 and
    // 407, and everything below 400 including an unfollowed redirection, return normally for the
    // caller to inspect.
    if (!writeError_.isEmpty())
        throw RvxError(writeError_);
    if (statusCode_ > 399 && statusCode_ != 401 && statusCode_ != 407)
        throw HttpError(statusCode_, reasonPhrase_);
}

void HttpClient::connectToTarget() {
    // A redirection also passes through here. Dropping the old socket and bumping generation_
    // makes readResponse and deliver stop working for the old connection.
    dropSocket();
    ++generation_;
    connected_ = false;
    tlsErrors_.clear();
    inbound_.clear();
    // A parser in HEAD mode expects no body after the header.
    parser_ = HttpResponseParser(method_ == "HEAD");
    headerSeen_ = false;
    phase_ = Phase::Connecting;

    socket_ = new QSslSocket(this);
    // Qt's own proxy settings are bypassed; a proxy is used only through proxy_, handled below.
    socket_->setProxy(QNetworkProxy::NoProxy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Peer certificates are verified against the default authorities plus the extra ones. TLS
    // errors are collected below and never ignored.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCaCertificates_.isEmpty())
        tls.addCaCertificates(extraCaCertificates_);
    socket_->setSslConfiguration(tls);
    connect(socket_, &QAbstractSocket::connected, this, &HttpClient::onConnected);
    connect(socket_, &QSslSocket::encrypted, this, &HttpClient::onEncrypted);
    connect(socket_, &QIODevice::readyRead, this, &HttpClient::onReadyRead);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &HttpClient::onSocketError);
    connect(socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            tlsErrors_.append(error.errorString());
    });
    idleTimer_.start();

    viaProxy_ = !proxy_.trimmed().isEmpty();
    if (viaProxy_) {
        const auto address = readProxyAddress(proxy_, proxyPort_);
        if (!address) {
            finish(404, QStringLiteral("Invalid proxy address \"%1\" port \"%2\"").arg(proxy_, proxyPort_));
            return;
        }
        // Through a proxy the connection is always plain at first; for https, encryption starts
        // only after the tunnel answer in readTunnelAnswer.
        socket_->connectToHost(address->host, address->port);
    } else if (target_.encrypted) {
        socket_->connectToHostEncrypted(target_.host, quint16(target_.port));
    } else {
        socket_->connectToHost(target_.host, quint16(target_.port));
    }
}

void HttpClient::onConnected() {
    connected_ = true;
    idleTimer_.start();
    // Three cases. https through a proxy first asks for a tunnel. Plain http, direct or through a
    // proxy, sends the request at once. Direct https waits for encrypted, which calls sendRequest.
    if (viaProxy_ && target_.encrypted) {
        // An https request through a proxy runs in a tunnel, so the proxy never sees it in clear.
        phase_ = Phase::Tunnelling;
        // The tunnel answer is a header with no body, so the parser is built in HEAD mode.
        parser_ = HttpResponseParser(true);
        socket_->write(proxyTunnelRequestText(target_, headers_));
    } else if (!target_.encrypted) {
        sendRequest();
    }
}

void HttpClient::onEncrypted() {
    sendRequest();
}

void HttpClient::sendRequest() {
    phase_ = Phase::Receiving;
    parser_ = HttpResponseParser(method_ == "HEAD");
    const bool proxyForwards = viaProxy_ && !target_.encrypted;
    socket_->write(httpRequestText(method_, target_, headers_, proxyForwards));
}

void HttpClient::onReadyRead() {
    if (phase_ == Phase::Closing || !socket_)
        return;
    idleTimer_.start();
    inbound_ += socket_->readAll();
    if (phase_ == Phase::Tunnelling)
        readTunnelAnswer();
    else if (phase_ == Phase::Receiving)
        readResponse();
}

void HttpClient::readTunnelAnswer() {
    QByteArray unused;
    // feed returns how many bytes it used; any body bytes of the tunnel answer are thrown away.
    inbound_.remove(0, parser_.feed(inbound_, unused));
    if (parser_.state() == HttpResponseParser::State::Failed) {
        finish(404, parser_.errorText());
    } else if (parser_.headerComplete() && parser_.statusCode() / 100 != 2) {
        finish(parser_.statusCode(), QStringLiteral("Proxy refused the tunnel: %1 %2")
                                         .arg(parser_.statusCode())
                                         .arg(parser_.reasonPhrase()));
    } else if (parser_.headerComplete()) {
        // Back to Connecting until encrypted fires. The certificate is checked against the target
        // host, not the proxy, and bytes left over from the tunnel answer are discarded.
        phase_ = Phase::Connecting;
        inbound_.clear();
        socket_->setPeerVerifyName(target_.host);
        socket_->startClientEncryption();
    }
}

void HttpClient::readResponse() {
    // The loop stops once finish, a redirection or a handler changes the generation or the phase.
    const quint64 generation = generation_;
    while (phase_ == Phase::Receiving && generation == generation_) {
        QByteArray body;
        const qsizetype used = parser_.feed(inbound_, body);
        inbound_.remove(0, used);
        if (parser_.state() == HttpResponseParser::State::Failed) {
            finish(404, parser_.errorText());
            return;
        }
        // The status and header are recorded once per response, before the redirection check and
        // before any body is delivered.
        if (parser_.headerComplete() && !headerSeen_) {
            headerSeen_ = true;
            statusCode_ = parser_.statusCode();
            reasonPhrase_ = parser_.reasonPhrase();
            receivedHeader_ = parser_.headerLines();
            if (followRedirection())
                return;
        }
        if (!body.isEmpty() && !deliver(body))
            return;
        if (generation != generation_)
            return;
        if (parser_.state() == HttpResponseParser::State::Complete) {
            finishResponse();
            return;
        }
        // No progress or an empty buffer means the parser needs more bytes, and the next readyRead
        // continues from here.
        if (used == 0 || inbound_.isEmpty())
            return;
    }
}

bool HttpClient::followRedirection() {
    const int code = parser_.statusCode();
    const QString location = parser_.headerValue(u"Location");
    if (!followRelocation_ || code < 300 || code > 399 || location.isEmpty())
        return false;
    // Past the limit, the 3xx response itself becomes the result.
    if (redirections_ >= locationChangeMaxCount_)
        return false;
    const QUrl next = target_.url.resolved(QUrl(location, QUrl::TolerantMode));
    if (target_.encrypted && next.scheme().compare(u"https", Qt::CaseInsensitive) != 0) {
        finish(404, QStringLiteral("Redirection from https to \"%1\" refused").arg(next.toDisplayString()));
        return true;
    }
    ++redirections_;
    // The received count is reset so it covers only the final response.
    receivedCount_ = 0;
    try {
        target_ = parseHttpTarget(next.toString(QUrl::FullyEncoded));
    } catch (const HttpError &error) {
        finish(error.statusCode(), error.reasonPhrase());
        return true;
    }
    connectToTarget();
    return true;
}

bool HttpClient::deliver(const QByteArray &block) {
    // Only GET bodies are stored. A short write records writeError_ and ends the request, and
    // raiseOutcome later throws it as RvxError.
    if (receiveStream_ && method_ == "GET" && receiveStream_->write(block) != block.size()) {
        writeError_ = QStringLiteral("Kan de ontvangen gegevens niet opslaan: %1")
                          .arg(systemErrorText(receiveStream_->errorString()));
        finish(404, writeError_);
        return false;
    }
    receivedCount_ += block.size();
    // A handler may abort the request, start another one or delete this client.
    const QPointer<HttpClient> alive(this);
    const quint64 generation = generation_;
    emit docData(block);
    // false tells readResponse to stop, because the client or its request changed during the
    // signal.
    return alive && generation == generation_;
}

void HttpClient::finishResponse() {
    finish(statusCode_, reasonPhrase_);
}

void HttpClient::onSocketError() {
    if (!socket_ || phase_ == Phase::Closing)
        return;
    const QAbstractSocket::SocketError error = socket_->error();
    // While receiving, the server closing the connection may be the normal end of a body that runs
    // until close. Bytes still waiting are parsed first, and then the parser decides whether the
    // response is complete or cut short.
    if (error == QAbstractSocket::RemoteHostClosedError && phase_ == Phase::Receiving) {
        inbound_ += socket_->readAll();
        const QPointer<HttpClient> alive(this);
        readResponse();
        if (!alive || phase_ != Phase::Receiving)
            return;
        parser_.connectionClosed();
        if (parser_.state() == HttpResponseParser::State::Complete)
            finishResponse();
        else
            finish(404, parser_.errorText());
        return;
    }
    const QString system = socket_->errorString();
    const QString number = QStringLiteral(" (Error #%1)").arg(systemErrorNumber(error));
    // The message is chosen in this order: name resolution, collected TLS errors, handshake
    // failure, failure before connecting, and any other failure with its number.
    if (error == QAbstractSocket::HostNotFoundError)
        finish(404, QStringLiteral("can't resolve hostname to IP address"));
    else if (!tlsErrors_.isEmpty())
        finish(404, QStringLiteral("TLS certificate verification failed: %1").arg(tlsErrors_.join(u"; ")));
    else if (error == QAbstractSocket::SslHandshakeFailedError)
        finish(404, QStringLiteral("TLS handshake failed: %1").arg(system));
    else if (!connected_)
        finish(404, QStringLiteral("can't connect: ") + system + number);
    else
        finish(404, system + number);
}

void HttpClient::onIdleTimeout() {
    // With the default interval this reads "no answer for 30 s".
    finish(404, QStringLiteral("Connection timed out: no answer for %1 s").arg(idleTimer_.interval() / 1000));
}

// The single end point of every request. The socket goes first so no further signals arrive. The
// generation bump stops any loop still running, and exchanging busy_ makes requestDone fire at
// most once per request.
void HttpClient::finish(int code, const QString &reason) {
    dropSocket();
    ++generation_;
    phase_ = Phase::Idle;
    statusCode_ = code;
    reasonPhrase_ = reason;
    const bool wasBusy = std::exchange(busy_, false);
    if (wasBusy)
        emit requestDone();
}

void HttpClient::dropSocket() {
    idleTimer_.stop();
    if (!socket_)
        return;
    // Cuts every signal from the socket to this client before aborting it, so a dying socket
    // cannot call back in.
    socket_->disconnect(this);
    socket_->abort();
    // Not deleted with the client: it may be in the middle of emitting the signal that led here.
    socket_->setParent(nullptr);
    socket_->deleteLater();
    socket_ = nullptr;
}
