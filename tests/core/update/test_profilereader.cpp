/*
 * Checks profileString, which looks up one key in one section of INI-style text,
 * readUpdateManifest, which reads the update keys of one program's section, and decodeText, which
 * turns file bytes into text. The values rows pin down the lookup rules, manifestKeys maps a
 * realistic manifest onto UpdateManifest fields, and fileText covers three byte encodings.
 */
#include "core/platform/textdecoding.h"
#include "core/update/profilereader.h"
#include "core/update/updatemanifest.h"

#include <QTest>

class TestProfileReader : public QObject {
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void longValueIsCut();
    void manifestKeys();
    void fileText_data();
    void fileText();
};

void TestProfileReader::values_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value"); // of key "Version" in section "DravelRVX"
    const auto row = [](const char *name, const char *text, const char *value) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(value);
    };
    row("plain", "[DravelRVX]\r\nVersion=9.0.0.5\r\n", "9.0.0.5");
    row("names in other case", "[dravelrvx]\nVERSION=9.0.0.5\n", "9.0.0.5");
    // Blanks around section names, keys and values are dropped, but blanks inside matching quotes
    // are kept, and only one outer pair of matching quotes is removed.
    row("blanks dropped", "  [ DravelRVX ]  \n  Version  =  9.0.0.5  \n", "9.0.0.5");
    row("double quotes", "[DravelRVX]\nVersion=\" 9.0.0.5 \"\n", " 9.0.0.5 ");
    row("single quotes", "[DravelRVX]\nVersion='9.0.0.5'\n", "9.0.0.5");
    row("unpaired quotes stay", "[DravelRVX]\nVersion=\"9.0.0.5'\n", "\"9.0.0.5'");
    row("one pair only", "[DravelRVX]\nVersion=\"\"9\"\"\n", "\"9\"");
    // Only the first Version line and the first matching section are used; a later section with
    // the same name is not searched, so the next row gives an empty value.
    row("first key counts", "[DravelRVX]\nVersion=1\nVersion=2\n", "1");
    row("first section counts", "[DravelRVX]\nOther=1\n[DravelRVX]\nVersion=2\n", "");
    row("other section", "[Other]\nVersion=1\n[DravelRVX]\nDownloadFileURL=x\n", "");
    row("key before any section", "Version=1\n[DravelRVX]\n", "");
    // The value starts after the first equals sign, and the key must match in full, so Versions is
    // skipped.
    row("equals sign in value", "[DravelRVX]\nVersion=a=b\n", "a=b");
    row("missing section", "[DravelRVXBeta]\nVersion=1\n", "");
    row("empty text", "", "");
    row("similar key", "[DravelRVX]\nVersions=1\nVersion=2\n", "2");
}

void TestProfileReader::values() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    QCOMPARE(profileString(text, u"DravelRVX", u"Version"), value);
}

void TestProfileReader::longValueIsCut() {
    const QString text = QStringLiteral("[S]\nK=") + QString(3000, u'x') + QStringLiteral("\n");
    // A 3000-character value comes back as its first 2047 characters.
    QCOMPARE(profileString(text, u"S", u"K"), QString(2047, u'x'));
}

void TestProfileReader::manifestKeys() {
    // Section and key names match regardless of case, the leading ; line is skipped, the Version
    // under [Other] is ignored and the quotes around MD5Hash are removed; with no UpdatePage key
    // that field stays empty, and Extra is not used.
    const QString text =
        QStringLiteral("; update server manifest\r\n[Other]\r\nVersion=1.0\r\n[DRAVELRVX]\r\n"
                       "version=9.0.0.5\r\nDownloadFileURL=https://u.example/f/setup.exe\r\n"
                       "ReadmeFileURL = https://u.example/f/readme.txt\r\n"
                       "CRC32Hash=CBF43926\r\nMD5Hash=\"900150983CD24FB0D6963F7D28E17F72\"\r\n"
                       "SHA1Hash=A9993E364706816ABA3E25717850C26C9CD0D89D\r\nExtra=1\r\n");
    const UpdateManifest manifest = readUpdateManifest(text, u"DravelRVX");
    QCOMPARE(manifest.version, QStringLiteral("9.0.0.5"));
    QCOMPARE(manifest.downloadFileUrl, QStringLiteral("https://u.example/f/setup.exe"));
    QCOMPARE(manifest.readmeFileUrl, QStringLiteral("https://u.example/f/readme.txt"));
    QCOMPARE(manifest.updatePageUrl, QString());
    QCOMPARE(manifest.crc32Hash, QStringLiteral("CBF43926"));
    QCOMPARE(manifest.md5Hash, QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    QCOMPARE(manifest.sha1Hash, QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
}

void TestProfileReader::fileText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString cafe = QStringLiteral("caf\u00e9 \u20ac");
    // Bytes with no mark are read in a single-byte code page in which E9 is é and 80 is the euro
    // sign.
    QTest::newRow("ansi") << QByteArray("caf\xe9 \x80") << cafe;
    QTest::newRow("utf-8 with mark") << QByteArray("\xef\xbb\xbf" + cafe.toUtf8()) << cafe;
    // The explicit length 2 keeps the FF FE mark; each character then follows as low byte and high
    // byte, so the euro sign U+20AC becomes AC 20.
    QByteArray utf16("\xff\xfe", 2);
    for (QChar c : cafe)
        utf16 += char(c.unicode() & 0xff) + QByteArray(1, char(c.unicode() >> 8));
    QTest::newRow("utf-16 with mark") << utf16 << cafe;
}

void TestProfileReader::fileText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeText(bytes), text);
}

QTEST_GUILESS_MAIN(TestProfileReader)
#include "test_profilereader.moc"
