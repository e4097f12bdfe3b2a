/*
 * Drives HttpClient against local test servers, a real proxy and TLS servers to pin down its
 * request bytes, body handling, status and failure reporting, redirects, timeouts, busy and abort
 * behaviour, and proxy and HTTPS rules. Most cases go through fetch, which routes the body into a
 * QBuffer and turns a thrown HttpError into a Result, so failures are read from errorCode and
 * errorText. Transport failures arrive as code 404 with a descriptive reason, an unsupported
 * scheme as 501 and a busy client as 1. The certificates are made once in initTestCase and shared
 * by the HTTPS cases.
 */
#include "core/update/httpclient.h"
#include "core/update/httperror.h"
#include "testfolder.h"
#include "testhttpserver.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <optional>

class TestHttpClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void requestOnTheWire();
    void bodies_data();
    void bodies();
    void statusOutcome_data();
    void statusOutcome();
    void redirections_data();
    void redirections();
    void headReadsOnlyTheHeader();
    void failuresBelowHttp_data();
    void failuresBelowHttp();
    void silentServerTimesOut();
    void startWithoutWaiting();
    void waitKeepsTimersRunning();
    void busyClientRefusesASecondRequest();
    void abortAndClose();
    void bodyThatCannotBeStoredFails();
    void proxyGetsTheWholeUrl();
    void realProxy();
    void https_data();
    void https();
    void httpsRedirectToHttpIsRefused();
    void httpsThroughRealProxy();
    void httpsToPlainServerFails();
    void clientDeletedDuringItsWait();

private:
    // errorCode stays empty unless an HttpError was thrown; an HTTP error status and a transport
    // failure both set it.
    struct Result {
        std::optional<int> errorCode;
        QString errorText;
        QByteArray body;
    };
    // A GET into a buffer; a failure is caught and kept.
    static Result fetch(HttpClient &client, const QString &url);
    // The same from a server of its own that answers with the reply.
    static Result fetchReply(HttpClient &client, const TestReply &reply);

    // Working folder for the certificates and for every TestProxy.
    TestFolder folder_;
    // Built once in initTestCase inside folder_ and reused by every HTTPS case.
    std::optional<TestCertificates> certificates_;
};

namespace {

// Byte i is 'a' + i % 26, so index 27 holds 'b'; a lost, doubled or shifted block changes the
// content, not just the length.
QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

void TestHttpClient::initTestCase() {
    certificates_.emplace(folder_.path());
}

TestHttpClient::Result TestHttpClient::fetch(HttpClient &client, const QString &url) {
    Result result;
    // The buffer writes straight into result.body, so bytes received before a failure are kept.
    QBuffer buffer(&result.body);
    buffer.open(QIODevice::WriteOnly);
    client.setUrl(url);
    client.setReceiveStream(&buffer);
    try {
        client.get();
    } catch (const HttpError &error) {
        result.errorCode = error.statusCode();
        result.errorText = error.reasonPhrase();
    }
    // The buffer dies when this function returns while the client lives on, so the stream is
    // cleared first to keep the client from holding a pointer to it.
    client.setReceiveStream(nullptr);
    return result;
}

TestHttpClient::Result TestHttpClient::fetchReply(HttpClient &client, const TestReply &reply) {
    TestHttpServer server;
    // Reported as a 404 with its own text so that a failed start shows up in the caller's
    // comparisons.
    if (!server.start())
        return {404, QStringLiteral("test server did not start"), {}};
    server.serve("/f", reply);
    return fetch(client, server.url(QStringLiteral("/f")));
}

void TestHttpClient::requestOnTheWire() {
    TestHttpServer server;
    QVERIFY(server.start());
    // The path carries a query so the request line shows that it is sent along.
    server.serve("/liveupdate/Updates.txt?x=1", TestReply::withBody("[DravelRVX]"));
    HttpClient client(QStringLiteral("HttpCli1"));
    const Result result = fetch(client, server.url(QStringLiteral("/liveupdate/Updates.txt?x=1")));
    QVERIFY(!result.errorCode);
    QCOMPARE(server.requests(),
             QList<QByteArray>{"GET /liveupdate/Updates.txt?x=1 HTTP/1.0\r\n"
                               "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                               "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n"
                               "Host: 127.0.0.1:" +
                               QByteArray::number(server.portNumber()) + "\r\nPragma: no-cache\r\n\r\n"});
    // The server answers in 1.1; its status line stays verbatim as the first header line and is
    // split into code and reason.
    QCOMPARE(client.receivedHeader().value(0), QStringLiteral("HTTP/1.1 200 OK"));
    QCOMPARE(client.statusCode(), 200);
    QCOMPARE(client.reasonPhrase(), QStringLiteral("OK"));
}

void TestHttpClient::bodies_data() {
    QTest::addColumn<TestReply>("reply");
    QTest::addColumn<QByteArray>("body");
    // 3 MiB plus 17 is odd, so the end never falls on a power-of-two block boundary.
    const QByteArray big = pattern(3 * 1024 * 1024 + 17);
    QTest::newRow("content length") << TestReply::withBody("hello") << QByteArray("hello");
    QTest::newRow("empty") << TestReply::withBody({}) << QByteArray();
    // A 70,000-byte chunk needs a five-digit hex size line.
    QTest::newRow("chunked") << TestReply::chunked({"abc", pattern(70000), "z"})
                             << QByteArray("abc" + pattern(70000) + "z");
    QTest::newRow("until close") << TestReply::untilClose(big) << big;
    QTest::newRow("slow pieces") << TestReply::slow(pattern(5000), 5, 20) << pattern(5000);
    // Bytes past Content-Length are dropped: 8 sent, 4 announced, 4 kept.
    QTest::newRow("more than announced")
        << TestReply::raw("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n12345678") << QByteArray("1234");
}

void TestHttpClient::bodies() {
    QFETCH(TestReply, reply);
    QFETCH(QByteArray, body);
    HttpClient client(QStringLiteral("HttpCli1"));
    qint64 blockTotal = 0;
    bool countsKeptUp = true;
    // receivedCount must already include each block when docData reports it, so the running sum of
    // block sizes is checked at every signal.
    connect(&client, &HttpClient::docData, this, [&](const QByteArray &block) {
        blockTotal += block.size();
        countsKeptUp = countsKeptUp && client.receivedCount() == blockTotal;
    });
    const Result result = fetchReply(client, reply);
    QCOMPARE(result.errorText, QString());
    QCOMPARE(result.body.size(), body.size());
    QVERIFY(result.body == body);
    QCOMPARE(client.receivedCount(), body.size());
    QCOMPARE(blockTotal, body.size());
    QVERIFY(countsKeptUp);
}

void TestHttpClient::statusOutcome_data() {
    QTest::addColumn<TestReply>("reply");
    QTest::addColumn<int>("errorCode"); // 0: no failure
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("body");
    // An error status still leaves its page in the stream and throws with its code; 401 and 407
    // throw nothing but still set the reason phrase.
    QTest::newRow("404 keeps its page") << TestReply::withBody("<h1>weg</h1>", 404, "Not Found") << 404
                                        << QStringLiteral("Not Found") << QByteArray("<h1>weg</h1>");
    QTest::newRow("401 is no failure") << TestReply::withBody("login", 401, "Unauthorized") << 0
                                       << QStringLiteral("Unauthorized") << QByteArray("login");
    QTest::newRow("407 is no failure")
        << TestReply::withBody("proxy login", 407, "Proxy Authentication Required") << 0
        << QStringLiteral("Proxy Authentication Required") << QByteArray("proxy login");
    QTest::newRow("500") << TestReply::withBody("oops", 500, "Internal Server Error") << 500
                         << QStringLiteral("Internal Server Error") << QByteArray("oops");
    // A connection-level failure comes back as 404 with a reason naming what was missing: here 50
    // of the 100 announced bytes.
    QTest::newRow("body shorter than announced")
        << TestReply::raw("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + pattern(50)) << 404
        << QStringLiteral("Connection closed after 50 of 100 bytes") << pattern(50);
    // The chunk size 10 is hexadecimal, so 16 bytes were promised and only 3 arrived before the
    // close; those 3 stay in the body.
    QTest::newRow("chunked body cut off")
        << TestReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc") << 404
        << QStringLiteral("Connection closed before the last chunk") << QByteArray("abc");
    // A first line that is not a status line is quoted in the reason.
    QTest::newRow("not http") << TestReply::raw("garbage\r\n\r\n") << 404
                              << QStringLiteral("Invalid response from server: garbage") << QByteArray();
    QTest::newRow("closed at once") << TestReply::raw({}) << 404
                                    << QStringLiteral("Connection closed without a response") << QByteArray();
}

void TestHttpClient::statusOutcome() {
    QFETCH(TestReply, reply);
    QFETCH(int, errorCode);
    QFETCH(QString, reason);
    QFETCH(QByteArray, body);
    HttpClient client(QStringLiteral("HttpCli1"));
    const Result result = fetchReply(client, reply);
    // 0 means no HttpError; reasonPhrase is compared on every row, even where nothing was thrown.
    QCOMPARE(result.errorCode.value_or(0), errorCode);
    if (errorCode)
        QCOMPARE(result.errorText, reason);
    QCOMPARE(client.reasonPhrase(), reason);
    QCOMPARE(result.body, body);
}

void TestHttpClient::redirections_data() {
    QTest::addColumn<int>("chainLength");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("finalStatus");
    QTest::addColumn<QByteArray>("body");
    // The request count is the redirects followed plus the last request; five are followed at
    // most, so a chain of seven ends after six requests and the sixth reply, a 301 with its own
    // body, becomes the result without an error.
    QTest::newRow("one, absolute") << 1 << false << 2 << 200 << QByteArray("final");
    QTest::newRow("three, relative") << 3 << true << 4 << 200 << QByteArray("final");
    QTest::newRow("five is the most") << 5 << true << 6 << 200 << QByteArray("final");
    QTest::newRow("seven stop at the sixth") << 7 << true << 6 << 301 << QByteArray("moved");
}

void TestHttpClient::redirections() {
    QFETCH(int, chainLength);
    QFETCH(bool, relative);
    QFETCH(int, requests);
    QFETCH(int, finalStatus);
    QFETCH(QByteArray, body);
    TestHttpServer server;
    QVERIFY(server.start());
    for (int i = 0; i < chainLength; ++i) {
        // Hop i points to hop i+1 and the last hop to final.txt; with seven hops, hop5 answers the
        // sixth request.
        const QByteArray next =
            i + 1 == chainLength ? QByteArray("final.txt") : QByteArray("hop" + QByteArray::number(i + 1));
        // Alternately relative to the folder and to the root, and 302 and 301.
        const QByteArray location = relative ? (i % 2 ? QByteArray("/dir/" + next) : next)
                                             : server.url(QStringLiteral("/dir/")).toLatin1() + next;
        server.serve("/dir/hop" + QByteArray::number(i), TestReply::redirect(location, i % 2 ? 301 : 302));
    }
    // receivedCount then covers only this last reply's body, not the bodies of the redirects.
    server.serve("/dir/final.txt", TestReply::slow("final", 2, 10));
    HttpClient client(QStringLiteral("HttpCli1"));
    const Result result = fetch(client, server.url(QStringLiteral("/dir/hop0")));
    QVERIFY(!result.errorCode);
    QCOMPARE(int(server.requests().size()), requests);
    QCOMPARE(client.statusCode(), finalStatus);
    QCOMPARE(result.body, body);
    QCOMPARE(client.receivedCount(), body.size());
}

void TestHttpClient::headReadsOnlyTheHeader() {
    TestHttpServer server;
    QVERIFY(server.start());
    // The connection stays open: the request must end with the header.
    TestReply reply = TestReply::raw("HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 500\r\n\r\n");
    // If the server closed, a HEAD waiting for the close would pass too; the open connection and 5
    // s idle timeout turn such a wait into a failure instead of a hang.
    reply.closeAfter = false;
    server.serve("/setup.exe", reply);
    HttpClient client(QStringLiteral("HttpCli1"));
    client.setIdleTimeout(5000);
    client.setUrl(server.url(QStringLiteral("/setup.exe")));
    client.head();
    QVERIFY(server.requests().value(0).startsWith("HEAD /setup.exe HTTP/1.0\r\n"));
    // Header lines stay as sent, upper-case field name included, and the announced 500 bytes do
    // not count as received.
    QCOMPARE(client.receivedHeader(),
             QStringList({QStringLiteral("HTTP/1.1 200 OK"), QStringLiteral("CONTENT-LENGTH: 500")}));
    QCOMPARE(client.receivedCount(), 0);
}

void TestHttpClient::failuresBelowHttp_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    // Port 0 lets the system pick a port; closing the listener leaves that port unused, so the
    // connect is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 freePort = closed.serverPort();
    closed.close();
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/x").arg(freePort) << 404
                             << QStringLiteral("can't connect: Connection refused (Error #111)");
    // An unsupported scheme fails with 501 and names the scheme.
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/x") << 501
                                  << QStringLiteral("Protocol \"ftp\" not implemented");
}

void TestHttpClient::failuresBelowHttp() {
    QFETCH(QString, url);
    QFETCH(int, code);
    QFETCH(QString, reason);
    HttpClient client(QStringLiteral("HttpCli1"));
    const Result result = fetch(client, url);
    QCOMPARE(result.errorCode.value_or(0), code);
    QCOMPARE(result.errorText, reason);
    // statusCode takes the failure's code as well, and the client is idle again afterwards.
    QCOMPARE(client.statusCode(), code);
    QVERIFY(!client.isBusy());
}

void TestHttpClient::silentServerTimesOut() {
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/f", TestReply::silent());
    HttpClient client(QStringLiteral("HttpCli1"));
    // 1000 ms here reads as 1 s in the reason.
    client.setIdleTimeout(1000);
    const Result result = fetch(client, server.url(QStringLiteral("/f")));
    QCOMPARE(result.errorCode.value_or(0), 404);
    QCOMPARE(result.errorText, QStringLiteral("Connection timed out: no answer for 1 s"));
}

void TestHttpClient::startWithoutWaiting() {
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/f", TestReply::slow("abcdef", 3, 10));
    HttpClient client(QStringLiteral("HttpCli1"));
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    client.setReceiveStream(&buffer);
    client.setUrl(server.url(QStringLiteral("/f")));
    QSignalSpy done(&client, &HttpClient::requestDone);
    // startGet returns before the reply arrives; requestDone marks the end and is awaited here
    // with the event loop running.
    client.startGet();
    QVERIFY(client.isBusy());
    QVERIFY(done.wait(5000));
    QCOMPARE(body, QByteArray("abcdef"));
    QCOMPARE(client.statusCode(), 200);

    client.setUrl(QStringLiteral("gopher://127.0.0.1/f")); // ends before startHead returns
    client.startHead();
    // The failing start emitted requestDone inside startHead itself, making it the second
    // emission.
    QCOMPARE(done.size(), 2);
    QCOMPARE(client.statusCode(), 501);
}

void TestHttpClient::waitKeepsTimersRunning() {
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/slow", TestReply::slow(pattern(400), 4, 60));
    server.serve("/other", TestReply::withBody("other"));
    HttpClient client(QStringLiteral("HttpCli1"));
    HttpClient second(QStringLiteral("HttpCli2"));
    int ticks = 0;
    Result inner;
    QTimer timer;
    // The blocking get must keep the event loop turning: the timer keeps firing, and on its second
    // tick a full fetch on another client runs inside the outer wait.
    connect(&timer, &QTimer::timeout, this, [&] {
        if (++ticks == 2) // a request on another client, inside the wait
            inner = fetch(second, server.url(QStringLiteral("/other")));
    });
    timer.start(20);
    const Result outer = fetch(client, server.url(QStringLiteral("/slow")));
    QVERIFY(!outer.errorCode);
    QCOMPARE(outer.body, pattern(400));
    // A third tick shows the timer still ran after the nested fetch returned.
    QVERIFY(ticks >= 3);
    QCOMPARE(inner.body, QByteArray("other"));
}

void TestHttpClient::busyClientRefusesASecondRequest() {
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/slow", TestReply::slow(pattern(300), 3, 30));
    HttpClient client(QStringLiteral("HttpCli1"));
    std::optional<HttpError> refused;
    // Only the first block tries a HEAD on the busy client; once refused is set, later blocks skip
    // it.
    connect(&client, &HttpClient::docData, this, [&] {
        if (refused)
            return;
        try {
            client.head();
        } catch (const HttpError &error) {
            refused = error;
        }
    });
    const Result result = fetch(client, server.url(QStringLiteral("/slow")));
    QVERIFY(refused.has_value());
    // The refusal carries code 1 and the client's name, and the running GET finishes undisturbed.
    QCOMPARE(refused->statusCode(), 1);
    QCOMPARE(refused->reasonPhrase(), QStringLiteral("HTTP component HttpCli1 is busy"));
    QVERIFY(!result.errorCode);
    QCOMPARE(result.body, pattern(300));
}

void TestHttpClient::abortAndClose() {
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/slow", TestReply::slow(pattern(1000), 10, 30));
    HttpClient client(QStringLiteral("HttpCli1"));
    // Abort on an idle client throws nothing and leaves status 200 with OK.
    client.abort();
    QCOMPARE(client.statusCode(), 200);
    QCOMPARE(client.reasonPhrase(), QStringLiteral("OK"));

    bool closeAfterAbort = false;
    // Once 300 bytes are in, the GET is aborted from inside its own docData handler.
    connect(&client, &HttpClient::docData, this, [&] {
        if (client.receivedCount() < 300)
            return;
        client.abort();
        if (closeAfterAbort)
            client.close();
    });
    const Result aborted = fetch(client, server.url(QStringLiteral("/slow")));
    // Abort alone makes the waiting get throw 404 with the abort reason, keeping the bytes already
    // stored.
    QCOMPARE(aborted.errorCode.value_or(0), 404);
    QCOMPARE(aborted.errorText, QStringLiteral("Connection aborted on request"));
    QVERIFY(aborted.body.size() >= 300 && aborted.body.size() < 1000);

    // The cancel of a download: abort, then close; the wait returns without a failure.
    closeAfterAbort = true;
    const Result cancelled = fetch(client, server.url(QStringLiteral("/slow")));
    QVERIFY(!cancelled.errorCode);
    QCOMPARE(client.statusCode(), 200);
    QCOMPARE(client.reasonPhrase(), QStringLiteral("OK"));
    QVERIFY(cancelled.body.size() < 1000);
}

void TestHttpClient::bodyThatCannotBeStoredFails() {
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/f", TestReply::withBody("hello"));
    HttpClient client(QStringLiteral("HttpCli1"));
    // A buffer opened only for reading refuses every write; the failed store surfaces as RvxError,
    // and fetch is bypassed because it catches only HttpError.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    client.setUrl(server.url(QStringLiteral("/f")));
    client.setReceiveStream(&readOnly);
    // Declares the QIODevice warning as expected; QtTest fails the case if it never appears.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY_THROWS_EXCEPTION(RvxError, client.get());
    QVERIFY(!client.isBusy());
}

void TestHttpClient::proxyGetsTheWholeUrl() {
    // An ordinary test server poses as the proxy, so its recorded request shows what the client
    // sends to a proxy.
    TestHttpServer fakeProxy;
    QVERIFY(fakeProxy.start());
    fakeProxy.serve("/a/b.txt", TestReply::withBody("via proxy"));
    HttpClient client(QStringLiteral("HttpCli1"));
    client.setProxy(QStringLiteral("127.0.0.1"));
    client.setProxyPort(QString::number(fakeProxy.portNumber()));
    const Result result = fetch(client, QStringLiteral("http://upd.example:8080/a/b.txt?v=1"));
    QCOMPARE(result.body, QByteArray("via proxy"));
    const QByteArray request = fakeProxy.requests().value(0);
    // Through a proxy the request line carries the full URL with port and query, and Host names
    // the target, not the proxy.
    QVERIFY2(request.startsWith("GET http://upd.example:8080/a/b.txt?v=1 HTTP/1.0\r\n"), request.constData());
    QVERIFY(request.contains("\r\nHost: upd.example:8080\r\n"));

    // A port in the proxy host wins over the port setting.
    client.setProxy(QStringLiteral("127.0.0.1:%1").arg(fakeProxy.portNumber()));
    // Port 1 would fail, so success shows the port in the host string was used.
    client.setProxyPort(QStringLiteral("1"));
    QCOMPARE(fetch(client, QStringLiteral("http://upd.example/a/b.txt")).body, QByteArray("via proxy"));

    client.setProxyPort(QStringLiteral("x"));
    client.setProxy(QStringLiteral("127.0.0.1"));
    QCOMPARE(fetch(client, QStringLiteral("http://upd.example/a/b.txt")).errorText,
             QStringLiteral("Invalid proxy address \"127.0.0.1\" port \"x\""));
}

void TestHttpClient::realProxy() {
    // A real proxy relays the chunked reply, and the reassembled body must match byte for byte.
    TestProxy proxy(folder_.path());
    QVERIFY(proxy.isRunning());
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/liveupdate/DravelRVX/Updates.txt",
                 TestReply::chunked({"[DravelRVX]\r\n", "Version=9.0.0.5\r\n"}));
    HttpClient client(QStringLiteral("HttpCli1"));
    client.setProxy(QStringLiteral("127.0.0.1"));
    client.setProxyPort(QString::number(proxy.port()));
    const Result result = fetch(client, server.url(QStringLiteral("/liveupdate/DravelRVX/Updates.txt")));
    QCOMPARE(result.errorText, QString());
    QCOMPARE(result.body, QByteArray("[DravelRVX]\r\nVersion=9.0.0.5\r\n"));
    QCOMPARE(server.requests().size(), 1); // the proxy, not the client, reached the server

    // A 404 from the server behind the proxy still arrives as HttpError 404.
    const Result missing = fetch(client, server.url(QStringLiteral("/nothing")));
    QCOMPARE(missing.errorCode.value_or(0), 404);
}

void TestHttpClient::https_data() {
    QTest::addColumn<QString>("altNames");
    QTest::addColumn<bool>("trustTestAuthority");
    QTest::addColumn<QString>("failure"); // empty: must succeed; else the reason
    QTest::newRow("trusted") << QStringLiteral("IP:127.0.0.1") << true << QString();
    QTest::newRow("unknown authority")
        << QStringLiteral("IP:127.0.0.1") << false
        << QStringLiteral(
               "TLS certificate verification failed: The issuer certificate of a locally looked up "
               "certificate could not be found; No certificates could be verified");
    QTest::newRow("other host name")
        << QStringLiteral("DNS:upd.example") << true
        << QStringLiteral("TLS certificate verification failed: The host name did not match any of the valid "
                          "hosts for this certificate");
}

void TestHttpClient::https() {
    QFETCH(QString, altNames);
    QFETCH(bool, trustTestAuthority);
    QFETCH(QString, failure);
    // The data tag with spaces made underscores names the certificate files, giving each row its
    // own certificate.
    const auto [certificate, key] = certificates_->serverCertificate(
        QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'), altNames);
    TestHttpServer server;
    server.useTls(certificate, key);
    QVERIFY(server.start());
    server.serve("/Updates.txt", TestReply::withBody("secret"));
    HttpClient client(QStringLiteral("HttpCli1"));
    // Unless the test authority is added, the server certificate has no issuer the client can
    // find.
    if (trustTestAuthority)
        client.addCaCertificates({certificates_->authority()});
    const Result result = fetch(client, server.url(QStringLiteral("/Updates.txt")));
    if (failure.isEmpty()) {
        QCOMPARE(result.errorText, QString());
        QCOMPARE(result.body, QByteArray("secret"));
        QVERIFY(server.requests().value(0).startsWith("GET /Updates.txt HTTP/1.0\r\n"));
    } else {
        QCOMPARE(result.errorCode.value_or(0), 404);
        QCOMPARE(result.errorText, failure);
        QVERIFY(result.body.isEmpty());
        // A failed verification ends the connection before any request reaches the server.
        QVERIFY(server.requests().isEmpty());
    }
}

void TestHttpClient::httpsRedirectToHttpIsRefused() {
    const auto [certificate, key] =
        certificates_->serverCertificate(QStringLiteral("redirect"), QStringLiteral("IP:127.0.0.1"));
    TestHttpServer plain;
    QVERIFY(plain.start());
    plain.serve("/setup.exe", TestReply::withBody("not what you asked for"));
    TestHttpServer secure;
    secure.useTls(certificate, key);
    QVERIFY(secure.start());
    // The secure server redirects to plain HTTP; the client must refuse without contacting the
    // target, and the reason quotes the target URL.
    secure.serve("/setup.exe", TestReply::redirect(plain.url(QStringLiteral("/setup.exe")).toLatin1()));
    HttpClient client(QStringLiteral("HttpCli1"));
    client.addCaCertificates({certificates_->authority()});
    const Result result = fetch(client, secure.url(QStringLiteral("/setup.exe")));
    QCOMPARE(result.errorCode.value_or(0), 404);
    QCOMPARE(result.errorText, QStringLiteral("Redirection from https to \"%1\" refused")
                                   .arg(plain.url(QStringLiteral("/setup.exe"))));
    QVERIFY(plain.requests().isEmpty());
    QVERIFY(result.body.isEmpty());
}

void TestHttpClient::httpsThroughRealProxy() {
    TestProxy proxy(folder_.path());
    QVERIFY(proxy.isRunning());
    const auto [certificate, key] =
        certificates_->serverCertificate(QStringLiteral("tunnel"), QStringLiteral("IP:127.0.0.1"));
    TestHttpServer server;
    server.useTls(certificate, key);
    QVERIFY(server.start());
    server.serve("/setup.exe", TestReply::withBody(pattern(100000)));
    HttpClient client(QStringLiteral("HttpCli1"));
    client.addCaCertificates({certificates_->authority()});
    // Proxy host and port given as one string, with no separate port setting.
    client.setProxy(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    const Result result = fetch(client, server.url(QStringLiteral("/setup.exe")));
    QCOMPARE(result.errorText, QString());
    QVERIFY(result.body == pattern(100000));
    // Inside the tunnel the request names only the path.
    QVERIFY(server.requests().value(0).startsWith("GET /setup.exe HTTP/1.0\r\n"));
}

void TestHttpClient::httpsToPlainServerFails() {
    // A plain server answers the TLS greeting with an HTTP error page.
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
    // Sockets from nextPendingConnection are children of the QTcpServer; each one answers whatever
    // arrives, here the TLS greeting, with a 400 and hangs up.
    connect(&plain, &QTcpServer::newConnection, this, [&plain] {
        QTcpSocket *socket = plain.nextPendingConnection();
        connect(socket, &QIODevice::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    HttpClient client(QStringLiteral("HttpCli1"));
    const Result result = fetch(client, QStringLiteral("https://127.0.0.1:%1/f").arg(plain.serverPort()));
    QCOMPARE(result.errorCode.value_or(0), 404);
    // Only the start of the reason is fixed; the rest comes from the TLS backend.
    QVERIFY2(result.errorText.startsWith(u"TLS handshake failed: "), qPrintable(result.errorText));
    QVERIFY(result.body.isEmpty());
}

void TestHttpClient::clientDeletedDuringItsWait() {
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/slow", TestReply::slow(pattern(300), 3, 30));
    // The client deletes itself from its own docData handler in the middle of get; the wait must
    // still end, by throwing HttpError, for the test to finish.
    auto *client = new HttpClient(QStringLiteral("HttpCli1"));
    connect(client, &HttpClient::docData, client, [client] { delete client; });
    client->setUrl(server.url(QStringLiteral("/slow")));
    QVERIFY_THROWS_EXCEPTION(HttpError, client->get());
}

// No GUI application is needed, only the event loop that the client and servers use.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_httpclient.moc"
