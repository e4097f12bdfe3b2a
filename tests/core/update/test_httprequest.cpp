/*
 * Checks how HTTP request text and proxy tunnel requests are built from a URL, and which URLs are
 * refused. Each requestText row parses a URL with parseHttpTarget, renders a GET with
 * httpRequestText and compares the whole result byte for byte, so header order and line endings
 * are checked too. refusedUrls expects parseHttpTarget to throw an HttpError with a given status
 * code and reason. The tunnel test checks the CONNECT text built for an https target.
 */
#include "core/update/httperror.h"
#include "core/update/httprequest.h"

#include <QTest>

class TestHttpRequest : public QObject {
    Q_OBJECT

private slots:
    void requestText_data();
    void requestText();
    void refusedUrls_data();
    void refusedUrls();
    void tunnelRequestNamesHostAndPort();
};

namespace {

// Headers every rendered GET carries between the request line and Host; the expected text depends
// on this exact order and on the CRLF after each line.
const QByteArray fixedHeaders = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                                "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n";

} // namespace

void TestHttpRequest::requestText_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArray>("host");

    QTest::newRow("plain") << QStringLiteral("http://upd.example/a/b.txt") << false
                           << QByteArray("GET /a/b.txt HTTP/1.0") << QByteArray("upd.example");
    QTest::newRow("other port in host header")
        << QStringLiteral("http://upd.example:8080/x") << false << QByteArray("GET /x HTTP/1.0")
        << QByteArray("upd.example:8080");
    // The default port is left out of Host whether or not the URL writes it: :80 here and :443 for
    // https give the bare host, while :8080 above stays in.
    QTest::newRow("port 80 written out") << QStringLiteral("http://upd.example:80/x") << false
                                         << QByteArray("GET /x HTTP/1.0") << QByteArray("upd.example");
    QTest::newRow("no path") << QStringLiteral("http://upd.example") << false << QByteArray("GET / HTTP/1.0")
                             << QByteArray("upd.example");
    // The blank is percent-encoded, so a b becomes a%20b, while the query's own & and = pass
    // through unchanged.
    QTest::newRow("query kept") << QStringLiteral("http://upd.example/get?file=a b&v=2") << false
                                << QByteArray("GET /get?file=a%20b&v=2 HTTP/1.0")
                                << QByteArray("upd.example");
    // CR and LF become %0D%0A, so a URL cannot end the request line and add a header line of its
    // own.
    QTest::newRow("line breaks cannot enter the request")
        << QStringLiteral("http://upd.example/a\r\nX-Evil: 1") << false
        << QByteArray("GET /a%0D%0AX-Evil:%201 HTTP/1.0") << QByteArray("upd.example");
    QTest::newRow("https default port") << QStringLiteral("https://upd.example:443/x") << false
                                        << QByteArray("GET /x HTTP/1.0") << QByteArray("upd.example");
    // Through a proxy the request line carries the absolute URL, and the next row shows that a
    // written-out :80 stays there even though Host still drops it.
    QTest::newRow("proxy gets the whole URL")
        << QStringLiteral("http://upd.example/a/b.txt?x=1") << true
        << QByteArray("GET http://upd.example/a/b.txt?x=1 HTTP/1.0") << QByteArray("upd.example");
    QTest::newRow("proxy with port written out")
        << QStringLiteral("http://upd.example:80/a") << true
        << QByteArray("GET http://upd.example:80/a HTTP/1.0") << QByteArray("upd.example");
}

void TestHttpRequest::requestText() {
    QFETCH(QString, url);
    QFETCH(bool, viaProxy);
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArray, host);
    const QByteArray text = httpRequestText("GET", parseHttpTarget(url), HttpRequestHeaders(), viaProxy);
    QCOMPARE(text, requestLine + "\r\n" + fixedHeaders + "Host: " + host + "\r\nPragma: no-cache\r\n\r\n");
}

void TestHttpRequest::refusedUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("ftp") << QStringLiteral("ftp://upd.example/a") << 501
                         << QStringLiteral("Protocol \"ftp\" not implemented");
    QTest::newRow("no scheme") << QStringLiteral("upd.example/a") << 501
                               << QStringLiteral("Protocol \"\" not implemented");
    // A missing host is refused with 404 and the URL quoted as given, while an unknown or missing
    // scheme gets 501 with the scheme quoted.
    QTest::newRow("no host") << QStringLiteral("http:///a") << 404
                             << QStringLiteral("Invalid URL \"http:///a\"");
}

void TestHttpRequest::refusedUrls() {
    QFETCH(QString, url);
    QFETCH(int, code);
    QFETCH(QString, reason);
    try {
        parseHttpTarget(url);
        // Reached only when parseHttpTarget returns instead of throwing.
        QFAIL("the URL was accepted");
    } catch (const HttpError &error) {
        QCOMPARE(error.statusCode(), code);
        QCOMPARE(error.reasonPhrase(), reason);
    }
}

void TestHttpRequest::tunnelRequestNamesHostAndPort() {
    const HttpTarget target = parseHttpTarget(QStringLiteral("https://upd.example/a"));
    QVERIFY(target.encrypted);
    QCOMPARE(proxyTunnelRequestText(target, HttpRequestHeaders()),
             QByteArray("CONNECT upd.example:443 HTTP/1.0\r\nUser-Agent: Mozilla/4.0 (compatible; ICS)\r\n"
                        "Host: upd.example:443\r\n\r\n"));
}

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "test_httprequest.moc"
