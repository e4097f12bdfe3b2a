/*
 * Checks the activity log. Each appended line gets the clock's day-month and time in front of it.
 * Once the log holds 1000 lines, or the line counter says so, rotate saves it to a file in
 * RVX/LOGS named after the clock and empties it. Dumps are written at close and at exit. The
 * failure handler replaces every line, and a save that fails keeps the lines. Each test gets a
 * fresh folder tree, settings, a FakeClock set to a fixed moment and a log built on them.
 */
#include "inbox/activitylog.h"
#include "platform/paths.h"
#include "platform/rvxerror.h"
#include "settings/settings.h"

#include "fakeclock.h"
#include "testfolder.h"

#include <QTest>

class TestActivityLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appendsWithTimeStamp();
    void rotatesPast999Lines_data();
    void rotatesPast999Lines();
    void rotationCountsDisplayLinesWhenTheViewSaysSo();
    void closeTimeDumpName_data();
    void closeTimeDumpName();
    void exitDumpOnlyWithLogFiles();
    void failureHandlerReplacesEverything();
    void unwritableFileKeepsTheLog();

private:
    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<ProgramFolders> folders_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<ActivityLog> log_;
};

void TestActivityLog::init() {
    folder_ = std::make_unique<TestFolder>();
    folders_ = std::make_unique<ProgramFolders>(folder_->path());
    // The log writes into these folders, so they must exist before any test saves or dumps.
    QVERIFY(folders_->createMissing());
    settings_ = std::make_unique<Settings>();
    // The RVX<yyyyMMddhhmmss>.LOG names expected below are built from this moment.
    clock_ = std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 31)));
    log_ = std::make_unique<ActivityLog>(*settings_, *clock_, *folders_);
}

void TestActivityLog::cleanup() {
    // The log is reset first, while the folders it writes into still exist.
    log_.reset();
    folder_.reset();
}

void TestActivityLog::appendsWithTimeStamp() {
    log_->append(QStringLiteral(" - order: 12345"));
    clock_->set(QDateTime(QDate(2027, 1, 3), QTime(8, 0, 7)));
    log_->append(QStringLiteral(" - ERR: x"));
    // The stamp is "dd-MM hh:mm:ss", and the appended text brings its own " - " after it.
    QCOMPARE(log_->lines(), (QStringList{QStringLiteral("09-12 14:05:31 - order: 12345"),
                                         QStringLiteral("03-01 08:00:07 - ERR: x")}));
}

void TestActivityLog::rotatesPast999Lines_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("logFiles");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("saved");
    // 999 lines stay in the log. At 1000 the log is emptied, and with RVXLogboek off it is emptied
    // without writing a file.
    QTest::newRow("999 lines stay") << 999 << true << false << false;
    QTest::newRow("1000 lines are saved and cleared") << 1000 << true << true << true;
    QTest::newRow("without log files only cleared") << 1000 << false << true << false;
}

void TestActivityLog::rotatesPast999Lines() {
    QFETCH(int, lines);
    QFETCH(bool, logFiles);
    QFETCH(bool, cleared);
    QFETCH(bool, saved);
    settings_->setFlag(Setting::RVXLogboek, logFiles);
    for (int i = 0; i < lines; ++i)
        log_->append(QStringLiteral(" - order: ") + QString::number(i));
    log_->rotate();
    QCOMPARE(log_->lines().isEmpty(), cleared);
    const QString file = QStringLiteral("RVX/LOGS/RVX20261209140531.LOG");
    QCOMPARE(folder_->exists(file), saved);
    if (saved) {
        const QByteArray content = folder_->read(file);
        // The file opens with the oldest line first, and each line ends in CRLF.
        QVERIFY(content.startsWith("09-12 14:05:31 - order: 0\r\n09-12 14:05:31 - order: 1\r\n"));
        QVERIFY(content.endsWith(" - order: 999\r\n"));
        // 1000 line ends means every line was saved, none dropped.
        QCOMPARE(content.count("\r\n"), 1000);
    }
}

void TestActivityLog::rotationCountsDisplayLinesWhenTheViewSaysSo() {
    log_->append(QStringLiteral(" - one long wrapped line"));
    // The counter replaces the plain line count, so a single wrapped line reported as 1000 display
    // lines is enough to rotate.
    log_->setLineCounter([] { return 1000; });
    log_->rotate();
    QVERIFY(log_->lines().isEmpty());
}

void TestActivityLog::closeTimeDumpName_data() {
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("file");
    // The name repeats the month and the second at its end without leading zeros, so a month of 1
    // and a second of 7 add "17".
    QTest::newRow("month and second repeated")
        << QDateTime(QDate(2026, 12, 9), QTime(14, 5, 31)) << QStringLiteral("RVX/0912261405311231.TXT");
    QTest::newRow("without leading zeros")
        << QDateTime(QDate(2027, 1, 3), QTime(8, 0, 7)) << QStringLiteral("RVX/03012708000717.TXT");
}

void TestActivityLog::closeTimeDumpName() {
    QFETCH(QDateTime, at);
    QFETCH(QString, file);
    settings_->setFlag(Setting::RVXLogboek, false); // the dump is written all the same
    clock_->set(at);
    // é and € test the byte encoding of the dump.
    log_->append(QStringLiteral(" - é€"));
    log_->closeTimeDump();
    QVERIFY2(folder_->exists(file), qPrintable(folder_->list(QStringLiteral("RVX")).join(u' ')));
    // The stamp is the first 14 characters of the logged line, all ASCII. After it, each character
    // becomes one byte: E9 for é and 80 for €.
    QCOMPARE(folder_->read(file), log_->lines().first().toLatin1().left(14) + QByteArray(" - \xE9\x80\r\n"));
}

void TestActivityLog::exitDumpOnlyWithLogFiles() {
    log_->append(QStringLiteral(" - x"));
    settings_->setFlag(Setting::RVXLogboek, false);
    // With RVXLogboek off, exitDump writes no file at all, unlike closeTimeDump.
    log_->exitDump();
    QVERIFY(folder_->list(QStringLiteral("RVX/LOGS")).isEmpty());
    settings_->setFlag(Setting::RVXLogboek, true);
    log_->exitDump();
    QCOMPARE(folder_->list(QStringLiteral("RVX/LOGS")), QStringList{QStringLiteral("RVX20261209140531.LOG")});
}

void TestActivityLog::failureHandlerReplacesEverything() {
    log_->append(QStringLiteral(" - order: 1"));
    log_->append(QStringLiteral(" - order: 2"));
    // Only the message is left, with no time stamp in front of it.
    log_->ApplicationEvents1Exception(QStringLiteral("Verbinding verbroken"));
    QCOMPARE(log_->lines(), QStringList{QStringLiteral("Verbinding verbroken")});
}

void TestActivityLog::unwritableFileKeepsTheLog() {
    // With a plain file where the LOGS folder should be, saving fails.
    QDir(folders_->logs()).removeRecursively();
    folder_->write(QStringLiteral("RVX/LOGS"), "a file where the folder should be");
    for (int i = 0; i < 1000; ++i)
        log_->append(QStringLiteral(" - x"));
    // rotate throws and must not empty the log, so all 1000 lines are still there to be saved
    // later.
    QVERIFY_THROWS_EXCEPTION(RvxError, log_->rotate());
    QCOMPARE(log_->lines().size(), 1000);
}

QTEST_GUILESS_MAIN(TestActivityLog)
#include "test_activitylog.moc"
