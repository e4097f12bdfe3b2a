/*
 * Drives HttpResponseParser with whole, split and damaged responses and checks its state, body,
 * header values and error text. feedInPieces plays the connection: it hands the parser growing
 * pieces, feeds again the bytes the parser left unused and can report the close, so results can be
 * compared across piece sizes. The parser moves through StatusLine, Headers and Body to Complete
 * or Failed. A feed may stop short at a boundary such as the end of the header, which is why
 * callers keep feeding until it uses nothing.
 */
#include "core/update/httpresponse.h"

#include <QRandomGenerator>
#include <QTest>

using State = HttpResponseParser::State;

class TestHttpResponse : public QObject {
    Q_OBJECT

private slots:
    void bodies_data();
    void bodies();
    void statusLineAndHeader();
    void headerEndsBeforeTheBody();
    void oversizedHeaderFails();
    void damagedResponsesAreHandled();
};

namespace {

// What a feedInPieces run produced: the body bytes the parser appended and the total count of
// input bytes it reported as used.
struct Outcome {
    QByteArray body;
    qsizetype consumed = 0;
};

// Feeds the bytes in pieces of `step` bytes, as a connection might deliver them, and then, when asked,
// reports the close of the connection.
Outcome feedInPieces(HttpResponseParser &parser, const QByteArray &bytes, qsizetype step, bool close) {
    Outcome outcome;
    QByteArray pending;
    // The loop stops early on Failed; on Complete the break below stops it, so bytes past the body
    // are never fed.
    for (qsizetype at = 0; at < bytes.size() && parser.state() != State::Failed; at += step) {
        pending += bytes.mid(at, step);
        qsizetype used = 0;
        // One feed may use only part of the pending bytes, for example just the header, so feed
        // again until it uses nothing, the buffer is empty or the response is done; a return of 0
        // means it waits for more input.
        do {
            used = parser.feed(pending, outcome.body);
            // Dropping the used bytes keeps pending as the unread tail, so no byte is fed twice.
            pending.remove(0, used);
            outcome.consumed += used;
        } while (used > 0 && !pending.isEmpty() && parser.state() != State::Complete);
        if (parser.state() == State::Complete)
            break;
    }
    if (close)
        parser.connectionClosed();
    return outcome;
}

} // namespace

void TestHttpResponse::bodies_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("head");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    // States go into an int column; open (State::Body) is the expected end of a body that runs
    // until the connection closes when no close has been reported.
    const int complete = int(State::Complete);
    const int failed = int(State::Failed);
    const int open = int(State::Body);

    QTest::newRow("content length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                                    << false << false << complete << QByteArray("hello") << QString();
    // With Content-Length 3 the parser completes after hel and never uses lo.
    QTest::newRow("bytes past the length are not body")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nhello") << false << false << complete
        << QByteArray("hel") << QString();
    QTest::newRow("length announced but cut off")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello") << false << true << failed
        << QByteArray("hello") << QStringLiteral("Connection closed after 5 of 10 bytes");
    // Chunk sizes are hex: 5 gives hello and A gives the ten bytes of , world!!!; the ;x=y
    // extension and the X-Trailer line after the 0 chunk add nothing to the body, and Chunked
    // matches regardless of case.
    QTest::newRow("chunked with extension and trailer")
        << QByteArray(
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;x=y\r\nhello\r\nA\r\n, world!!!\r\n"
               "0\r\nX-Trailer: 1\r\n\r\n")
        << false << false << complete << QByteArray("hello, world!!!") << QString();
    // Transfer-Encoding chunked overrides Content-Length 2, so all three chunk bytes abc are body.
    QTest::newRow("chunked wins over a length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: "
                      "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
        << false << false << complete << QByteArray("abc") << QString();
    QTest::newRow("chunked cut off") << QByteArray(
                                            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel")
                                     << false << true << failed << QByteArray("hel")
                                     << QStringLiteral("Connection closed before the last chunk");
    QTest::newRow("bad chunk size") << QByteArray(
                                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                    << false << false << failed << QByteArray()
                                    << QStringLiteral("Invalid chunked body: chunk size \"zz\"");
    // A sign is not accepted in a chunk size, and the offending text is quoted in the error.
    QTest::newRow("negative chunk size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\n") << false << false
        << failed << QByteArray() << QStringLiteral("Invalid chunked body: chunk size \"-5\"");
    // With neither a length nor chunking the body runs until close: open while connected, Complete
    // once connectionClosed is reported.
    QTest::newRow("until close, still open") << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << false << false
                                             << open << QByteArray("abc") << QString();
    QTest::newRow("until close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << false << true << complete
                                 << QByteArray("abc") << QString();
    // For a HEAD request the announced 500 bytes are ignored and the response completes at the
    // empty line.
    QTest::newRow("head has no body") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n") << true
                                      << false << complete << QByteArray() << QString();
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << false
                                     << complete << QByteArray() << QString();
    QTest::newRow("bad length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5x\r\n\r\nhello") << false
                                << false << failed << QByteArray()
                                << QStringLiteral("Invalid Content-Length \"5x\"");
    QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n") << false << false << failed << QByteArray()
                              << QStringLiteral("Invalid response from server: SSH-2.0-OpenSSH");
    QTest::newRow("closed inside the header")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Le") << false << true << failed << QByteArray()
        << QStringLiteral("Connection closed before the response header was complete");
    QTest::newRow("closed without a byte") << QByteArray() << false << true << failed << QByteArray()
                                           << QStringLiteral("Connection closed without a response");
}

void TestHttpResponse::bodies() {
    QFETCH(QByteArray, response);
    QFETCH(bool, head);
    QFETCH(bool, closed);
    QFETCH(int, outcome);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    // Sizes 1, 7 and the whole response must give the same state, body and error, so no result may
    // depend on where a piece boundary falls; qMax keeps the step at least 1 for the empty
    // response.
    for (qsizetype step : {qsizetype(1), qsizetype(7), qMax<qsizetype>(1, response.size())}) {
        HttpResponseParser parser(head);
        const Outcome result = feedInPieces(parser, response, step, closed);
        QCOMPARE(int(parser.state()), outcome);
        QCOMPARE(result.body, body);
        QCOMPARE(parser.errorText(), error);
    }
}

void TestHttpResponse::statusLineAndHeader() {
    HttpResponseParser parser;
    QByteArray body;
    const QByteArray response =
        "HTTP/1.1 404 Not  Found here\r\nContent-TYPE: text/html\r\nlocation:  /next \r\n"
        "Location: /second\r\nContent-Length: 0\r\n\r\n";
    // Content-Length 0 completes the response at the end of the header, so one feed uses every
    // byte.
    QCOMPARE(parser.feed(response, body), response.size());
    QCOMPARE(parser.state(), State::Complete);
    QCOMPARE(parser.statusCode(), 404);
    // The reason phrase is everything after the code, with its inner double blank kept.
    QCOMPARE(parser.reasonPhrase(), QStringLiteral("Not  Found here"));
    // Lookup ignores the case of the name, trims blanks from the value and returns the first of
    // the two Location lines, while headerLines keeps every raw line, status line first,
    // untrimmed.
    QCOMPARE(parser.headerValue(u"LOCATION"), QStringLiteral("/next"));
    QCOMPARE(parser.headerValue(u"content-type"), QStringLiteral("text/html"));
    QCOMPARE(parser.headerLines(),
             QStringList({QStringLiteral("HTTP/1.1 404 Not  Found here"),
                          QStringLiteral("Content-TYPE: text/html"), QStringLiteral("location:  /next "),
                          QStringLiteral("Location: /second"), QStringLiteral("Content-Length: 0")}));

    HttpResponseParser bare;
    // A status line with no reason text gives a null reasonPhrase.
    bare.feed("HTTP/1.0 302\r\n\r\n", body);
    QCOMPARE(bare.statusCode(), 302);
    QCOMPARE(bare.reasonPhrase(), QString());
}

void TestHttpResponse::headerEndsBeforeTheBody() {
    HttpResponseParser parser;
    QByteArray body;
    const QByteArray header = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n";
    // Feed stops at the end of the header, returning its 38 bytes and adding no body, so the
    // caller must feed data again.
    QCOMPARE(parser.feed(QByteArray(header + "data"), body), header.size());
    QVERIFY(parser.headerComplete());
    QVERIFY(body.isEmpty());
    QCOMPARE(parser.feed("data", body), 4);
    QCOMPARE(body, QByteArray("data"));
}

void TestHttpResponse::oversizedHeaderFails() {
    HttpResponseParser endlessLine;
    QByteArray body;
    // A header line that never ends fails once it grows too long, without any close being
    // reported.
    endlessLine.feed(QByteArray("HTTP/1.0 200 OK\r\nX: " + QByteArray(20000, 'a')), body);
    QCOMPARE(endlessLine.state(), State::Failed);

    HttpResponseParser manyLines;
    QByteArray header = "HTTP/1.0 200 OK\r\n";
    // 30000 well-formed lines of 22 bytes each, 660017 bytes with the status line.
    for (int i = 0; i < 30000; ++i)
        header += "X-Filler: 0123456789\r\n";
    qsizetype used = 0;
    // Feed the unread tail while the header is still being read; n of 0 means the parser wants
    // more bytes than are left, and without the break the loop would never end.
    while (manyLines.state() == State::Headers || manyLines.state() == State::StatusLine) {
        const qsizetype n = manyLines.feed(QByteArrayView(header).sliced(used), body);
        if (n == 0)
            break;
        used += n;
    }
    QCOMPARE(manyLines.state(), State::Failed);
    QCOMPARE(manyLines.errorText(), QStringLiteral("Response header too long"));
}

void TestHttpResponse::damagedResponsesAreHandled() {
    // Valid answers with bytes changed, dropped or cut off, fed in random pieces: the reader must end in a
    // clear state and never hand out more body than it was given.
    const QList<QByteArray> samples = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                                       "chunked\r\n\r\n5;a=b\r\nhello\r\n3\r\nabc\r\n0\r\nT: 1\r\n\r\n",
                                       "HTTP/1.0 200 OK\r\nContent-Length: 11\r\nX: y\r\n\r\nhello world",
                                       "HTTP/1.0 302 Found\r\nLocation: /a\r\n\r\nmoved"};
    // A fixed seed makes the 5000 damaged inputs the same on every run, so a failure can be
    // reproduced.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes = samples.at(round % samples.size());
        // One to three changes, each one overwriting a byte, removing a byte or cutting off the
        // rest, at a random position.
        const int changes = random.bounded(1, 4);
        for (int i = 0; i < changes && !bytes.isEmpty(); ++i) {
            const qsizetype at = random.bounded(bytes.size());
            switch (random.bounded(3)) {
            case 0:
                bytes[at] = char(random.bounded(256));
                break;
            case 1:
                bytes.remove(at, 1);
                break;
            default:
                bytes.truncate(at);
            }
        }
        // Every seventh round reads as a HEAD response; pieces are 1 to 19 bytes long and the
        // close is reported in about half of the rounds.
        HttpResponseParser parser(round % 7 == 0);
        const Outcome outcome = feedInPieces(parser, bytes, random.bounded(1, 20), random.bounded(2) == 1);
        QVERIFY(outcome.body.size() <= bytes.size());
        QVERIFY(outcome.consumed <= bytes.size());
        // Failed must always come with an error text, and every other state must come without one.
        QCOMPARE(parser.state() == State::Failed, !parser.errorText().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestHttpResponse)
#include "test_httpresponse.moc"
