/*
 * Turns a URL into an HttpTarget and writes the request text built from it: an ordinary request
 * with its headers, or a CONNECT request that asks a proxy for a tunnel. parseHttpTarget runs
 * first. Both writers use the same helper to spell the host, so the request line, the Host header
 * and the tunnel authority all agree.
 */
#include "core/update/httprequest.h"

#include "core/update/httperror.h"

namespace {

int defaultPort(bool encrypted) {
    return encrypted ? 443 : 80;
}

QByteArray hostText(const HttpTarget &target) {
    const QByteArray ace = QUrl::toAce(target.host);
    // An IPv6 literal is bracketed so that a port can follow it: host "::1" gives "[::1]". toAce
    // gives the ASCII form of an international name.
    return target.host.contains(QLatin1Char(':')) ? '[' + ace + ']' : ace;
}

QByteArray hostAndGivenPort(const HttpTarget &target) {
    QByteArray text = hostText(target);
    if (target.portGiven && target.port != defaultPort(target.encrypted))
        text += ':' + QByteArray::number(target.port);
    return text;
}

} // namespace

HttpTarget parseHttpTarget(const QString &url) {
    HttpTarget target;
    target.url = QUrl(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = target.url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw HttpError(501, QStringLiteral("Protocol \"%1\" not implemented").arg(target.url.scheme()));
    target.encrypted = scheme == u"https";
    target.host = target.url.host();
    if (!target.url.isValid() || target.host.isEmpty())
        throw HttpError(404, QStringLiteral("Invalid URL \"%1\"").arg(url));
    target.portGiven = target.url.port() != -1;
    target.port = target.portGiven ? target.url.port() : defaultPort(target.encrypted);
    QUrl pathOnly;
    pathOnly.setPath(target.url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    if (target.url.hasQuery())
        pathOnly.setQuery(target.url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    target.pathAndQuery = pathOnly.toEncoded(QUrl::FullyEncoded);
    if (!target.pathAndQuery.startsWith('/'))
        target.pathAndQuery.prepend('/');
    return target;
}

QByteArray httpRequestText(const QByteArray &method, const HttpTarget &target,
                           const HttpRequestHeaders &headers, bool viaProxy) {
    QByteArray requestTarget = target.pathAndQuery;
    if (viaProxy) {
        QByteArray origin = QByteArray(target.encrypted ? "https://" : "http://") + hostText(target);
        if (target.portGiven)
            origin += ':' + QByteArray::number(target.port);
        requestTarget.prepend(origin);
    }
    QByteArray text = method + ' ' + requestTarget + " HTTP/" + headers.requestVersion.toLatin1() + "\r\n";
    text += "Accept: " + headers.accept.toLatin1() + "\r\n";
    text += "User-Agent: " + headers.agent.toLatin1() + "\r\n";
    text += "Host: " + hostAndGivenPort(target) + "\r\n";
    if (headers.noCache)
        text += "Pragma: no-cache\r\n";
    return text + "\r\n";
}

QByteArray proxyTunnelRequestText(const HttpTarget &target, const HttpRequestHeaders &headers) {
    // The CONNECT authority always names the port, the default one included.
    const QByteArray authority = hostText(target) + ':' + QByteArray::number(target.port);
    return "CONNECT " + authority + " HTTP/" + headers.requestVersion.toLatin1() + "\r\n" +
           "User-Agent: " + headers.agent.toLatin1() + "\r\nHost: " + authority + "\r\n\r\n";
}
