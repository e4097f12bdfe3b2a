/*
 * Checks how a downloaded file's digest is computed and compared with the update manifest. Each
 * case writes its content into a fresh test folder and hashes the file by path; digests come back
 * as upper-case hex, and a missing file makes fileDigest throw but fileMatchesManifest just answer
 * false.
 */
#include "core/platform/rvxerror.h"
#include "core/update/filedigest.h"
#include "core/update/updatemanifest.h"
#include "testfolder.h"

#include <QTest>

class TestFileDigest : public QObject {
    Q_OBJECT

private slots:
    void digests_data();
    void digests();
    void matchManifest_data();
    void matchManifest();
    void unreadableFile();
};

void TestFileDigest::digests_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<HashType>("type");
    QTest::addColumn<QString>("digest");
    QTest::newRow("crc32 check value")
        << QByteArray("123456789") << HashType::CRC32 << QStringLiteral("CBF43926");
    // A CRC32 keeps eight hex digits, padding on the left with zeros, and empty input gives all
    // zeros.
    QTest::newRow("crc32 keeps leading zeros")
        << QByteArray("x31") << HashType::CRC32 << QStringLiteral("001685F0");
    QTest::newRow("crc32 empty") << QByteArray() << HashType::CRC32 << QStringLiteral("00000000");
    QTest::newRow("md5") << QByteArray("abc") << HashType::MD5
                         << QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
    QTest::newRow("sha1") << QByteArray("abc") << HashType::SHA1
                          << QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D");
    // HashType::None computes nothing and returns an empty string.
    QTest::newRow("none") << QByteArray("abc") << HashType::None << QString();
}

void TestFileDigest::digests() {
    QFETCH(QByteArray, content);
    QFETCH(HashType, type);
    QFETCH(QString, digest);
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("setup.exe"), content);
    QCOMPARE(fileDigest(path, type), digest);
}

void TestFileDigest::matchManifest_data() {
    QTest::addColumn<HashType>("type");
    QTest::addColumn<bool>("matches");
    // None matches whatever the manifest holds; the row names spell out which digest is compared.
    QTest::newRow("none, whatever the manifest says") << HashType::None << true;
    QTest::newRow("crc32") << HashType::CRC32 << true;
    QTest::newRow("md5") << HashType::MD5 << true;
    QTest::newRow("sha1 in lower case never matches") << HashType::SHA1 << false;
}

void TestFileDigest::matchManifest() {
    QFETCH(HashType, type);
    QFETCH(bool, matches);
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("setup.exe"), "abc");
    UpdateManifest manifest;
    manifest.crc32Hash = QStringLiteral("352441C2");
    manifest.md5Hash = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
    // The MD5 equals the one the md5 digests row expects for the same content, but the SHA1 is in
    // lower case while fileDigest returns upper case, so the SHA1 row expects no match.
    manifest.sha1Hash = QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d");
    QCOMPARE(fileMatchesManifest(path, type, manifest), matches);
}

void TestFileDigest::unreadableFile() {
    TestFolder folder;
    const QString missing = folder.path(QStringLiteral("missing.exe"));
    QVERIFY_THROWS_EXCEPTION(RvxError, fileDigest(missing, HashType::MD5));
    UpdateManifest manifest;
    // With an empty manifest the missing file yields false rather than letting the RvxError out,
    // since an exception here would fail the QVERIFY.
    QVERIFY(!fileMatchesManifest(missing, HashType::CRC32, manifest));
}

QTEST_GUILESS_MAIN(TestFileDigest)
#include "test_filedigest.moc"
