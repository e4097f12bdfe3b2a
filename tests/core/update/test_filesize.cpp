/*
 * Checks the size text and the file name the download window shows. Every size row is compared in
 * an English and a Dutch locale, which differ only in the group separator.
 */
#include "core/update/filesize.h"
#include "core/update/remotefile.h"

#include <QTest>

// The sizes and names the download window shows.
class TestFileSize : public QObject {
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void fileName_data();
    void fileName();
};

void TestFileSize::format_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<FileSizeUnit>("unit");
    QTest::addColumn<QString>("text");
    // The tag joins size and unit number, so 2047 under Auto and under KiloBytes get distinct row
    // names.
    const auto row = [](qint64 size, FileSizeUnit unit, const char *text) {
        QTest::addRow("%lld unit %d", size, int(unit)) << size << unit << QString::fromUtf8(text);
    };
    row(0, FileSizeUnit::Auto, "0 B");
    row(1, FileSizeUnit::Auto, "1 B");
    // Auto stays a unit down up to and including 1,024 of it: 1,024 bytes stays in B, 1,025
    // becomes KB.
    row(1024, FileSizeUnit::Auto, "1,024 B");
    row(1025, FileSizeUnit::Auto, "1 KB");
    // Values are truncated: 2,047 bytes is 1 KB, and 1,000,000 is 976 KB.
    row(2047, FileSizeUnit::Auto, "1 KB");
    row(1048576, FileSizeUnit::Auto, "1,024 KB");
    row(1048577, FileSizeUnit::Auto, "1 MB");
    row(1073741824, FileSizeUnit::Auto, "1,024 MB");
    row(1073741825, FileSizeUnit::Auto, "1 GB");
    row(3000000, FileSizeUnit::Auto, "2 MB");
    row(1000000, FileSizeUnit::Auto, "976 KB");
    // Above gigabytes there is no larger unit, so the count grows to 5,000 GB.
    row(5000LL * 1073741824, FileSizeUnit::Auto, "5,000 GB");
    // A fixed unit shows zero as 0 but any smaller nonzero size as 1, so 1 byte reads 1 KB and 1
    // GB.
    row(0, FileSizeUnit::KiloBytes, "0 KB");
    row(1, FileSizeUnit::KiloBytes, "1 KB");
    row(2048, FileSizeUnit::KiloBytes, "2 KB");
    row(2047, FileSizeUnit::KiloBytes, "1 KB");
    row(1, FileSizeUnit::MegaBytes, "1 MB");
    row(0, FileSizeUnit::GigaBytes, "0 GB");
    row(1, FileSizeUnit::GigaBytes, "1 GB");
    row(2000000, FileSizeUnit::Bytes, "2,000,000 B");
}

void TestFileSize::format() {
    QFETCH(qint64, size);
    QFETCH(FileSizeUnit, unit);
    QFETCH(QString, text);
    QCOMPARE(formatFileSize(size, unit, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    // A Dutch regional setting groups with points.
    QCOMPARE(formatFileSize(size, unit, QLocale(QLocale::Dutch, QLocale::Netherlands)),
             QString(text).replace(u',', u'.'));
}

void TestFileSize::fileName_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("file") << QStringLiteral("https://u.example/files/setup.exe")
                          << QStringLiteral("setup.exe");
    QTest::newRow("folder") << QStringLiteral("https://u.example/files/") << QString();
    // Unlike the download target path, the name keeps the query part; only the text after the last
    // slash counts, and with no slash the whole string is the name.
    QTest::newRow("query stays") << QStringLiteral("https://u.example/files/setup.exe?x=1")
                                 << QStringLiteral("setup.exe?x=1");
    QTest::newRow("no slash") << QStringLiteral("setup.exe") << QStringLiteral("setup.exe");
}

void TestFileSize::fileName() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(fileNameFromUrl(url), name);
}

QTEST_GUILESS_MAIN(TestFileSize)
#include "test_filesize.moc"
