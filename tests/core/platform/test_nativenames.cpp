/*
 * Checks nativenames::text, which turns the raw bytes of a file name into text. Valid UTF-8
 * becomes its characters, and each byte outside a valid sequence appears as a backslash-x escape.
 * The second comparison encodes the text back with QFile::encodeName and checks whether that gives
 * the original bytes. It does exactly for the rows marked true.
 */
#include "core/platform/nativenames.h"

#include <QFile>
#include <QTest>

class TestNativeNames : public QObject {
    Q_OBJECT

private slots:
    void nameAsText_data();
    void nameAsText();
};

void TestNativeNames::nameAsText_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shownAsIs"); // the text stands for the file in every call that takes a path
    QTest::newRow("ASCII") << QByteArray("order.xml") << QStringLiteral("order.xml") << true;
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9.xml") << QStringLiteral("caf\u00E9.xml") << true;
    QTest::newRow("outside the BMP") << QByteArray("\xF0\x9F\x98\x80.xml") << QStringLiteral("\U0001F600.xml")
                                     << true;
    // QString::fromUtf8 would drop it as a byte-order mark.
    QTest::newRow("leading U+FEFF") << QByteArray("\xEF\xBB\xBF"
                                                  "a.xml")
                                    << QStringLiteral("\uFEFFa.xml") << true;
    // In every false row the escaped text encodes back to other bytes, so that text may be shown
    // but cannot reach the file.
    QTest::newRow("Windows-1252") << QByteArray("caf\xE9.xml") << QStringLiteral("caf\\xE9.xml") << false;
    QTest::newRow("sequence cut short") << QByteArray("a\xC3.xml") << QStringLiteral("a\\xC3.xml") << false;
    QTest::newRow("sequence cut at the end")
        << QByteArray("a\xE2\x82") << QStringLiteral("a\\xE2\\x82") << false;
    QTest::newRow("encoded surrogate")
        << QByteArray("a\xED\xA0\x80") << QStringLiteral("a\\xED\\xA0\\x80") << false;
    QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << QStringLiteral("a\\xC0\\xAF") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                     << QStringLiteral("\\xF4\\x90\\x80\\x80") << false;
    QTest::newRow("stray continuation byte") << QByteArray("\x80"
                                                           "a")
                                             << QStringLiteral("\\x80a") << false;
    // Decoding picks up again after an invalid byte, so a valid sequence right behind it still
    // becomes its character.
    QTest::newRow("valid after invalid")
        << QByteArray("\xFF\xC3\xA9") << QStringLiteral("\\xFF\u00E9") << false;
}

void TestNativeNames::nameAsText() {
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QFETCH(bool, shownAsIs);
    // The expected text is fixed rather than taken from QString::fromUtf8, which would put
    // replacement characters where the escapes should be.
    QCOMPARE(nativenames::text(name), text);
    QCOMPARE(QFile::encodeName(text) == name, shownAsIs);
}

QTEST_GUILESS_MAIN(TestNativeNames)
#include "test_nativenames.moc"
