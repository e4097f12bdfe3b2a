#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Where one request goes, read from an absolute "http://" or "https://" URL.
struct HttpTarget {
    QUrl url;
    QString host;
    int port = 80;           // the port to connect to: the URL's, else the scheme's default
    bool portGiven = false;  // whether the URL wrote a port
    bool encrypted = false;  // https
    QByteArray pathAndQuery; // "/" when the URL has no path
};

// Reads the URL. Throws HttpError 501 for a scheme other than http or https, and 404 for a URL without a
// usable host.
HttpTarget parseHttpTarget(const QString &url);

// The header values a client sends with every request.
struct HttpRequestHeaders {
    QString requestVersion = QStringLiteral("1.0");
    QString agent = QStringLiteral("Mozilla/4.0 (compatible; ICS)");
    QString accept = QStringLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    bool noCache = true;
};

// The request line and header lines, each ended by CR LF, and the empty line that closes them. Through a
// proxy the request line names the whole URL.
QByteArray httpRequestText(const QByteArray &method, const HttpTarget &target,
                           const HttpRequestHeaders &headers, bool viaProxy);

// The first line of a tunnel request that asks a proxy for a raw connection to the target.
QByteArray proxyTunnelRequestText(const HttpTarget &target, const HttpRequestHeaders &headers);
