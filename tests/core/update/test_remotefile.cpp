/*
 * Checks how the size of a remote file is found, first from raw response headers and then from a
 * live HEAD request to a local test server. Each data function builds a table of inputs and
 * expected sizes, and the matching test fetches one row at a time and compares the result. A size
 * of 0 covers every case where no usable size is found: a bad header, no Content-Length, an error
 * status, an empty body or no server at all.
 */
#include "core/update/httpclient.h"
#include "core/update/remotefile.h"
#include "testhttpserver.h"

#include <QTest>

// The size of a file on the server, as the download learns it before it starts.
class TestRemoteFile : public QObject {
    Q_OBJECT

private slots:
    void contentLength_data();
    void contentLength();
    void sizeFromServer_data();
    void sizeFromServer();
};

void TestRemoteFile::contentLength_data() {
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<int>("size");
    // Each row gets a 200 status line in front of it, so the table lists only the header lines
    // that matter.
    const auto row = [](const char *tag, const QStringList &lines, int size) {
        QStringList header{QStringLiteral("HTTP/1.1 200 OK")};
        QTest::newRow(tag) << header + lines << size;
    };
    row("plain", {QStringLiteral("Content-Length: 500")}, 500);
    row("capitals", {QStringLiteral("CONTENT-LENGTH: 500")}, 500);
    row("more blanks before", {QStringLiteral("Content-Length:    500")}, 500);
    // A value with no blank after the colon, or with a trailing blank, gives 0, so the number must
    // be the whole rest of the line after the blanks.
    row("no blank after the colon", {QStringLiteral("Content-Length:500")}, 0);
    row("blank after the number", {QStringLiteral("Content-Length: 500 ")}, 0);
    row("other character", {QStringLiteral("Content-Length: 5x0")}, 0);
    // 2147483647 is the largest int. One more no longer fits and gives 0 rather than a wrapped
    // value.
    row("largest", {QStringLiteral("Content-Length: 2147483647")}, 2147483647);
    row("too large", {QStringLiteral("Content-Length: 2147483648")}, 0);
    // Only the first Content-Length line is read, so its bad value gives 0 even though a valid
    // line follows.
    row("first line decides", {QStringLiteral("Content-Length: x"), QStringLiteral("Content-Length: 7")}, 0);
    row("absent", {QStringLiteral("Transfer-Encoding: chunked")}, 0);
}

void TestRemoteFile::contentLength() {
    QFETCH(QStringList, header);
    QFETCH(int, size);
    QCOMPARE(contentLengthFromHeader(header), size);
}

void TestRemoteFile::sizeFromServer_data() {
    QTest::addColumn<TestReply>("reply");
    QTest::addColumn<int>("size");
    QTest::newRow("announced") << TestReply::withBody(QByteArray(500, 'x')) << 500;
    // A chunked reply announces no length, and a 404 reply is not taken as a size, so both give 0,
    // like the empty body.
    QTest::newRow("chunked") << TestReply::chunked({"abc"}) << 0;
    QTest::newRow("404") << TestReply::withBody("missing", 404, "Not Found") << 0;
    QTest::newRow("zero") << TestReply::withBody({}) << 0;
}

void TestRemoteFile::sizeFromServer() {
    QFETCH(TestReply, reply);
    QFETCH(int, size);
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/setup.exe", reply);
    HttpClient client(QStringLiteral("HttpCli1"));
    client.setUrl(server.url(QStringLiteral("/setup.exe")));
    QStringList statusLines;
    QCOMPARE(getRemoteFileSize(client, [&](const QString &text) { statusLines.append(text); }), size);
    // The status callback is called exactly once during the query, with the search message.
    QCOMPARE(statusLines, QStringList{QStringLiteral("Zoek naar bestandsinformatie")});
    // The size is asked for with a HEAD request over HTTP/1.0, so the body itself is not sent.
    QVERIFY(server.requests().value(0).startsWith("HEAD /setup.exe HTTP/1.0\r\n"));

    client.setUrl(QStringLiteral("http://127.0.0.1:1/setup.exe")); // nobody listens there
    // With no status callback and no server listening, the result is 0 rather than an exception.
    QCOMPARE(getRemoteFileSize(client), 0);
}

QTEST_GUILESS_MAIN(TestRemoteFile)
#include "test_remotefile.moc"
