/*
 * Checks the single-byte code page used for log dumps. Encoding keeps ASCII, maps Latin-1 letters
 * and the Windows punctuation and euro to one byte each, and writes "?" for anything else.
 * Decoding and then encoding all 256 byte values must give every byte back unchanged.
 */
#include "core/platform/ansicodepage.h"

#include <QTest>

class TestAnsiCodePage : public QObject {
    Q_OBJECT

private slots:
    void encodes_data();
    void encodes();
    void everyByteRoundTrips();
};

void TestAnsiCodePage::encodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("Opmerking: 12") << QByteArray("Opmerking: 12");
    QTest::newRow("latin-1 range") << QStringLiteral("é ü ÿ") << QByteArray("\xE9 \xFC \xFF");
    QTest::newRow("euro and quotes") << QStringLiteral("€ “x” – …") << QByteArray("\x80 \x93x\x94 \x96 \x85");
    QTest::newRow("not in the code page") << QStringLiteral("Łódź 日本")
                                          << QByteArray("?\xF3"
                                                        "d? ??");
    // An emoji is two UTF-16 units, and each unit becomes its own "?".
    QTest::newRow("surrogate pair") << QStringLiteral("a😀b") << QByteArray("a??b");
}

void TestAnsiCodePage::encodes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ansi::encode(text), bytes);
}

// Every byte value must decode to one character and encode back to itself; 0x80 must decode to the
// euro sign.
void TestAnsiCodePage::everyByteRoundTrips() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = ansi::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(ansi::encode(text), all);
}

QTEST_GUILESS_MAIN(TestAnsiCodePage)
#include "test_ansicodepage.moc"
