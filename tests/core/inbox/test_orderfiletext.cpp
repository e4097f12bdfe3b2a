/*
 * Checks that order-file bytes are decoded by their byte order mark alone, and that line breaks
 * are made uniform. Each data function feeds rows of input and expected output to one slot, which
 * runs a single call: `decodeText` for bytes, `orderfiletext::uniformLineBreaks` for text. The
 * rows cover the empty, truncated and malformed cases as well as ordinary ones.
 */
#include "core/inbox/orderfiletext.h"
#include "core/platform/textdecoding.h"

#include <QTest>

class TestOrderFileText : public QObject {
    Q_OBJECT

private slots:
    void decodesByByteOrderMark_data();
    void decodesByByteOrderMark();
    void makesLineBreaksUniform_data();
    void makesLineBreaksUniform();
};

void TestOrderFileText::decodesByByteOrderMark_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString sample = QStringLiteral("<a>é€</a>");
    QByteArray utf16le("\xFF\xFE");
    QByteArray utf16be("\xFE\xFF");
    // Builds both UTF-16 forms from the sample's own code units, low byte first for little-endian.
    // For example, é (U+00E9) gives E9 00 little-endian and 00 E9 big-endian.
    for (QChar c : sample) {
        utf16le += char(c.unicode() & 0xFF);
        utf16le += char(c.unicode() >> 8);
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xFF);
    }
    QTest::newRow("UTF-16 little-endian") << utf16le << sample;
    QTest::newRow("UTF-16 big-endian") << utf16be << sample;
    QTest::newRow("UTF-8 with mark") << (QByteArray("\xEF\xBB\xBF") + sample.toUtf8()) << sample;
    // Without a mark, each byte is one character in Windows-1252.
    QTest::newRow("Windows-1252") << QByteArray("<a>\xE9\x80</a>") << sample;
    // Without a mark the declaration is not consulted: UTF-8 arrives as two characters per letter.
    QTest::newRow("UTF-8 without mark")
        << QByteArray("<?xml encoding=\"utf-8\"?>\xC3\xA9") << QStringLiteral("<?xml encoding=\"utf-8\"?>Ã©");
    // An empty input and a bare mark both decode to empty text.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only a mark") << QByteArray("\xFF\xFE") << QString();
    // A single FF is no mark, so it falls back to one Windows-1252 character.
    QTest::newRow("half a mark") << QByteArray("\xFF") << QStringLiteral("ÿ");
    // Each surrogate without its partner becomes one U+FFFD; the letters around it are kept.
    const QString replaced = QStringLiteral("a\uFFFDb\uFFFD");
    // The length is given explicitly because the literal holds zero bytes, which would end a plain
    // C string early.
    QTest::newRow("UTF-16 high surrogate without its pair") << QByteArray("\xFF\xFE"
                                                                          "a\0\x00\xD8"
                                                                          "b\0\x00\xD8",
                                                                          10)
                                                            << replaced;
    QTest::newRow("UTF-16 low surrogate without its pair") << QByteArray("\xFE\xFF"
                                                                         "\0a\xDC\x00"
                                                                         "\0b\xDF\xFF",
                                                                         10)
                                                           << replaced;
    // A high surrogate followed by a low one forms a single code point beyond U+FFFF.
    QTest::newRow("UTF-16 pair kept")
        << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << QStringLiteral("\U0001F600");
    // Only the first mark is the file's; a second one is text (a pasted zero-width no-break space).
    QTest::newRow("UTF-8 second mark")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx");
    QTest::newRow("UTF-16 second mark") << QByteArray("\xFF\xFE\xFF\xFEx\0", 6) << QStringLiteral("\uFEFFx");
}

void TestOrderFileText::decodesByByteOrderMark() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // `QCOMPARE` on `QString` compares code units, so a wrong replacement character or a split
    // pair fails here.
    QCOMPARE(decodeText(bytes), text);
}

// Each CR LF, lone LF or lone CR counts as one break and becomes CR LF. Any non-empty text ends
// with CR LF even if it lacked a final break.
void TestOrderFileText::makesLineBreaksUniform_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("already uniform") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("last line without break") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("line feeds") << QStringLiteral("a\nb\n") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("carriage returns") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb\r\n");
    // Only CR then LF forms a pair, so LF followed by CR is read as two breaks.
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb\r\n");
    QTest::newRow("empty lines stay") << QStringLiteral("a\n\n\nb") << QStringLiteral("a\r\n\r\n\r\nb\r\n");
    QTest::newRow("empty text") << QString() << QString();
    QTest::newRow("one line") << QStringLiteral("<x/>") << QStringLiteral("<x/>\r\n");
    QTest::newRow("lone CR at end") << QStringLiteral("a\r") << QStringLiteral("a\r\n");
    // "\r\r\n" is a lone CR followed by a pair, which makes two breaks.
    QTest::newRow("mixed breaks") << QStringLiteral("a\r\r\nb\nc\r\nd")
                                  << QStringLiteral("a\r\n\r\nb\r\nc\r\nd\r\n");
    QTest::newRow("break first") << QStringLiteral("\n\r\na") << QStringLiteral("\r\n\r\na\r\n");
}

void TestOrderFileText::makesLineBreaksUniform() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(orderfiletext::uniformLineBreaks(in), out);
}

QTEST_GUILESS_MAIN(TestOrderFileText)
#include "test_orderfiletext.moc"
