#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include "corefixture.h"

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
    std::unique_ptr<CoreFixture> f_;
};

void TestActivityLog::init() {
    f_ = std::make_unique<CoreFixture>();
    f_->clock.set(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 31)));
}

void TestActivityLog::cleanup() {
    f_.reset();
}

void TestActivityLog::appendsWithTimeStamp() {
    f_->log.append(QStringLiteral(" - order: 12345"));
    f_->clock.set(QDateTime(QDate(2027, 1, 3), QTime(8, 0, 7)));
    f_->log.append(QStringLiteral(" - ERR: x"));
    QCOMPARE(f_->log.lines(), (QStringList{QStringLiteral("09-12 14:05:31 - order: 12345"),
                                           QStringLiteral("03-01 08:00:07 - ERR: x")}));
}

void TestActivityLog::rotatesPast999Lines_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("logFiles");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("saved");
    QTest::newRow("999 lines stay") << 999 << true << false << false;
    QTest::newRow("1000 lines are saved and cleared") << 1000 << true << true << true;
    QTest::newRow("without log files only cleared") << 1000 << false << true << false;
}

void TestActivityLog::rotatesPast999Lines() {
    QFETCH(int, lines);
    QFETCH(bool, logFiles);
    QFETCH(bool, cleared);
    QFETCH(bool, saved);
    f_->settings.setFlag(Setting::RVXLogboek, logFiles);
    for (int i = 0; i < lines; ++i)
        f_->log.append(QStringLiteral(" - order: ") + QString::number(i));
    f_->log.rotate();
    QCOMPARE(f_->log.lines().isEmpty(), cleared);
    const QString file = QStringLiteral("program/RVX/LOGS/RVX20261209140531.LOG");
    QCOMPARE(f_->folder.exists(file), saved);
    if (saved) {
        const QByteArray content = f_->folder.read(file);
        QVERIFY(content.startsWith("09-12 14:05:31 - order: 0\r\n09-12 14:05:31 - order: 1\r\n"));
        QVERIFY(content.endsWith(" - order: 999\r\n"));
        QCOMPARE(content.count("\r\n"), 1000);
    }
}

void TestActivityLog::rotationCountsDisplayLinesWhenTheViewSaysSo() {
    f_->log.append(QStringLiteral(" - one long wrapped line"));
    f_->log.setLineCounter([] { return 1000; });
    f_->log.rotate();
    QVERIFY(f_->log.lines().isEmpty());
}

void TestActivityLog::closeTimeDumpName_data() {
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("file");
    QTest::newRow("month and second repeated") << QDateTime(QDate(2026, 12, 9), QTime(14, 5, 31))
                                               << QStringLiteral("program/RVX/0912261405311231.TXT");
    QTest::newRow("without leading zeros")
        << QDateTime(QDate(2027, 1, 3), QTime(8, 0, 7)) << QStringLiteral("program/RVX/03012708000717.TXT");
}

void TestActivityLog::closeTimeDumpName() {
    QFETCH(QDateTime, at);
    QFETCH(QString, file);
    f_->settings.setFlag(Setting::RVXLogboek, false); // the dump is written all the same
    f_->clock.set(at);
    f_->log.append(QStringLiteral(" - é€"));
    f_->log.closeTimeDump();
    QVERIFY2(f_->folder.exists(file), qPrintable(f_->folder.list(QStringLiteral("program/RVX")).join(u' ')));
    QCOMPARE(f_->folder.read(file),
             f_->log.lines().first().toLatin1().left(14) + QByteArray(" - \xE9\x80\r\n"));
}

void TestActivityLog::exitDumpOnlyWithLogFiles() {
    f_->log.append(QStringLiteral(" - x"));
    f_->settings.setFlag(Setting::RVXLogboek, false);
    f_->log.exitDump();
    QVERIFY(f_->folder.list(QStringLiteral("program/RVX/LOGS")).isEmpty());
    f_->settings.setFlag(Setting::RVXLogboek, true);
    f_->log.exitDump();
    QCOMPARE(f_->folder.list(QStringLiteral("program/RVX/LOGS")),
             QStringList{QStringLiteral("RVX20261209140531.LOG")});
}

void TestActivityLog::failureHandlerReplacesEverything() {
    f_->log.append(QStringLiteral(" - order: 1"));
    f_->log.append(QStringLiteral(" - order: 2"));
    f_->log.ApplicationEvents1Exception(QStringLiteral("Verbinding verbroken"));
    QCOMPARE(f_->log.lines(), QStringList{QStringLiteral("Verbinding verbroken")});
}

void TestActivityLog::unwritableFileKeepsTheLog() {
    QDir(f_->folders.logs()).removeRecursively();
    f_->folder.write(QStringLiteral("program/RVX/LOGS"), "a file where the folder should be");
    for (int i = 0; i < 1000; ++i)
        f_->log.append(QStringLiteral(" - x"));
    QVERIFY_THROWS_EXCEPTION(RvxError, f_->log.rotate());
    QCOMPARE(f_->log.lines().size(), 1000);
}

QTEST_GUILESS_MAIN(TestActivityLog)
#include "test_activitylog.moc"
