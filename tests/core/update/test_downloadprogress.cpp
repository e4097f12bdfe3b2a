/*
 * Checks the helpers behind the update download window: the received-of-total text, the rate, the
 * remaining time and its clock text, where a download may be stored, and how the updater is
 * started. Each data-driven slot pairs a _data table with a body that fetches one row and compares
 * one call, and the English locale keeps the number grouping fixed.
 */
#include "core/platform/paths.h"
#include "core/update/downloadprogress.h"
#include "core/update/handover.h"
#include "testfolder.h"

#include <QTest>

using namespace downloadprogress;

// The download window's figures and where the download and the updater go.
class TestDownloadProgress : public QObject {
    Q_OBJECT

private slots:
    void transfer_data();
    void transfer();
    void rateAndTimes();
    void targetPath_data();
    void targetPath();
    void updaterGetsThePathInApostrophes();
};

void TestDownloadProgress::transfer_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<FileSizeUnit>("unit");
    QTest::addColumn<QString>("text");
    // Auto picks megabytes here: 5,000,000 / 1,048,576 is about 4.77, shown truncated as 4.
    QTest::newRow("start") << qint64(0) << qint64(5000000) << FileSizeUnit::Auto
                           << QStringLiteral("0 B of 4 MB (0%)");
    QTest::newRow("half") << qint64(500) << qint64(1000) << FileSizeUnit::Bytes
                          << QStringLiteral("500 B of 1,000 B (50%)");
    // Receiving more than announced is not clamped: 1,200 of 1,000 reads 120%.
    QTest::newRow("more than announced")
        << qint64(1200) << qint64(1000) << FileSizeUnit::Bytes << QStringLiteral("1,200 B of 1,000 B (120%)");
    // 99.9% is cut to 99, not rounded; 999 bytes in kilobytes shows as 1 KB, since a fixed unit
    // shows a nonzero size below one unit as 1.
    QTest::newRow("percent truncates")
        << qint64(999) << qint64(1000) << FileSizeUnit::KiloBytes << QStringLiteral("1 KB of 1 KB (99%)");
    // 3,000,000,000 bytes needs 64 bits and is about 2.79 GiB, shown as 2 GB.
    QTest::newRow("large file") << qint64(3000000000) << qint64(3000000000) << FileSizeUnit::Auto
                                << QStringLiteral("2 GB of 2 GB (100%)");
    // A zero total yields 0% instead of a division by zero.
    QTest::newRow("no total") << qint64(10) << qint64(0) << FileSizeUnit::Bytes
                              << QStringLiteral("10 B of 0 B (0%)");
}

void TestDownloadProgress::transfer() {
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(FileSizeUnit, unit);
    QFETCH(QString, text);
    QCOMPARE(transferText(received, total, unit, QLocale(QLocale::English)), text);
}

void TestDownloadProgress::rateAndTimes() {
    const QLocale english(QLocale::English);
    // 3,000,000 bytes in 3 seconds is 1,000,000 B/sec, 976 KB truncated; zero seconds gives 0
    // B/sec; 3 bytes per second in kilobytes shows as 1.
    QCOMPARE(rateText(3000000, 3, FileSizeUnit::Auto, english), QStringLiteral("976 KB/sec"));
    QCOMPARE(rateText(3000000, 0, FileSizeUnit::Auto, english), QStringLiteral("0 B/sec"));
    QCOMPARE(rateText(10, 3, FileSizeUnit::KiloBytes, english), QStringLiteral("1 KB/sec"));

    // Nothing received gives no estimate; 250 of 1,000 after 10 s is 25 bytes per second with 750
    // left, so 30 s; an overshoot gives 0; 3,000,000,000 left at 1,000 per second gives 3,000,000.
    QCOMPARE(remainingSeconds(0, 1000, 5), std::nullopt);
    QCOMPARE(remainingSeconds(250, 1000, 10), std::optional<qint64>(30));
    QCOMPARE(remainingSeconds(1200, 1000, 10), std::optional<qint64>(0));
    QCOMPARE(remainingSeconds(1000000000, 4000000000, 1000000), std::optional<qint64>(3000000));

    // Hours wrap after a day, so 86405 shows only the 5 seconds past 86400.
    QCOMPARE(clockText(0), QStringLiteral("00:00:00"));
    QCOMPARE(clockText(3661), QStringLiteral("01:01:01"));
    QCOMPARE(clockText(86399), QStringLiteral("23:59:59"));
    QCOMPARE(clockText(86405), QStringLiteral("00:00:05"));
}

void TestDownloadProgress::targetPath_data() {
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name"); // empty: no target
    // Only a bare name after the last slash is kept; a missing folder, a query, an empty name,
    // backslashes or '..' give an empty path.
    QTest::newRow("plain") << true << QStringLiteral("https://u.example/files/setup.exe")
                           << QStringLiteral("setup.exe");
    QTest::newRow("folder missing") << false << QStringLiteral("https://u.example/files/setup.exe")
                                    << QString();
    QTest::newRow("query part") << true << QStringLiteral("https://u.example/files/setup.exe?x=1")
                                << QString();
    QTest::newRow("ends in slash") << true << QStringLiteral("https://u.example/files/") << QString();
    QTest::newRow("backslash climbs")
        << true << QStringLiteral("https://u.example/..\\..\\DravelRVX.exe") << QString();
    QTest::newRow("dot dot") << true << QStringLiteral("https://u.example/files/..") << QString();
}

void TestDownloadProgress::targetPath() {
    QFETCH(bool, folderExists);
    QFETCH(QString, url);
    QFETCH(QString, name);
    TestFolder folder;
    const ProgramFolders folders(folder.path());
    // The missing-folder row skips this and expects an empty path, so the helper checks for the
    // folder instead of creating it.
    if (folderExists)
        folder.mkdir(QStringLiteral("TempDownloads"));
    QCOMPARE(downloadTargetPath(folders, url),
             name.isEmpty() ? QString() : joinPath(folders.tempDownloads(), name));
}

void TestDownloadProgress::updaterGetsThePathInApostrophes() {
    // The folder holds a space, so the one argument arrives wrapped in apostrophes to stay a
    // single path.
    const ProgramFolders folders(QStringLiteral("/opt/dravel rvx"));
    const UpdaterLaunch launch =
        updaterLaunch(folders, QStringLiteral("/opt/dravel rvx/TempDownloads/setup.exe"));
    QCOMPARE(launch.program, joinPath(QStringLiteral("/opt/dravel rvx"), QStringLiteral("DravelUpdater")));
    QCOMPARE(launch.arguments, QStringList{QStringLiteral("'/opt/dravel rvx/TempDownloads/setup.exe'")});
}

QTEST_GUILESS_MAIN(TestDownloadProgress)
#include "test_downloadprogress.moc"
