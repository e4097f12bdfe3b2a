// The program itself, started as the operator starts it: one bridge per program folder, and the stop
// signals run the normal shutdown.
#include "immutable.h"
#include "testfolder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

// Each test runs the built program as a separate process through QProcess, with a TestFolder as
// its program folder.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void stopSignalRunsShutdown_data();
    void stopSignalRunsShutdown();
    void secondInstanceIsRefused();
    void killedBridgeWritesNothing();
    void withoutALockTheBridgeDoesNotStart();
    void unwritableWorkingFolderIsNamedAtStart();
    void linkInTheInboxIsNamedAndLeftAlone();
    void savedLogsAreNeverReplaced();
    void failedDumpIsAddedToTheLog();
};

namespace {

// Copies the program from RVX_PROGRAM into the test folder, so that folder becomes the program
// folder. qFatal ends the whole test run if the copy fails.
QString installProgram(const TestFolder &folder) {
    const QString target = folder.path(QStringLiteral("DravelRVX"));
    if (!QFile::copy(QStringLiteral(RVX_PROGRAM), target))
        qFatal("cannot copy the program");
    return target;
}

// Started once it holds its lock (the lock file names its process); its stop-signal handling is in place
// before that.
void startBridge(QProcess &process, const TestFolder &folder, const QString &program) {
    process.setProgram(program);
    process.setWorkingDirectory(folder.path());
    process.start();
    QVERIFY(process.waitForStarted());
    const QByteArray holder = QByteArray::number(process.processId()) + '\n';
    QTRY_VERIFY_WITH_TIMEOUT(folder.read(QStringLiteral("RVX/DravelRVX.lock")).startsWith(holder), 20000);
}

// Started with a file where its TempDownloads folder should be, once its start-up check has named that
// folder; `said` collects its standard error.
void startWithDownloadsBlocked(QProcess &process, const TestFolder &folder, QByteArray &said) {
    folder.write(QStringLiteral("TempDownloads"), "a file where the folder should be");
    startBridge(process, folder, installProgram(folder));
    QTRY_VERIFY_WITH_TIMEOUT((said += process.readAllStandardError()).contains("TempDownloads"), 20000);
}

} // namespace

void TestProgram::stopSignalRunsShutdown_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// SIGTERM and SIGINT must both end the bridge with exit code 0. The shutdown must leave exactly
// one .TXT dump in RVX and one .LOG file in RVX/LOGS.
void TestProgram::stopSignalRunsShutdown() {
    QFETCH(int, signal);
    TestFolder folder;
    const QString program = installProgram(folder);
    QProcess bridge;
    startBridge(bridge, folder, program);

    ::kill(pid_t(bridge.processId()), signal);
    QVERIFY(bridge.waitForFinished(20000));
    QCOMPARE(bridge.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bridge.exitCode(), 0);
    QCOMPARE(folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs).size(), 1);
    QCOMPARE(folder.list(QStringLiteral("RVX/LOGS")).filter(u".LOG"_qs).size(), 1);
}

// The first bridge holds the lock. A second start in another XDG_RUNTIME_DIR must exit with code 1
// and name the folder in its message, while the first keeps running.
void TestProgram::secondInstanceIsRefused() {
    TestFolder folder;
    const QString program = installProgram(folder);
    QProcess first;
    startBridge(first, folder, program);

    // A second window that cannot reach the first one (it listens in another runtime folder, as a hung
    // or another session's window would not answer) meets the lock.
    QProcess second;
    QProcessEnvironment elsewhere = QProcessEnvironment::systemEnvironment();
    elsewhere.insert(u"XDG_RUNTIME_DIR"_qs, folder.mkdir(QStringLiteral("other-session")));
    second.setProcessEnvironment(elsewhere);
    second.setProgram(program);
    second.start();
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(u"draait al vanuit de map"));
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(20000));
    // The lock goes with the bridge that held it.
    QProcess third;
    startBridge(third, folder, program);
    third.terminate();
    QVERIFY(third.waitForFinished(20000));
    QCOMPARE(third.exitCode(), 0);
}

// QProcess::kill sends SIGKILL, so no shutdown code runs. The settings file must then be byte for
// byte what it was before the start.
void TestProgram::killedBridgeWritesNothing() {
    TestFolder folder;
    const QString program = installProgram(folder);
    const QByteArray before =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Configuration>\r\n  <Hoofdscherm>\r\n"
        "    <RVX_BDR_Text>7</RVX_BDR_Text>\r\n  </Hoofdscherm>\r\n</Configuration>\r\n";
    folder.write(QStringLiteral("DravelRVX.xml"), before);
    QProcess bridge;
    startBridge(bridge, folder, program);
    bridge.kill();
    QVERIFY(bridge.waitForFinished(20000));
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), before);

    // The next start takes the lock over from the killed bridge.
    QProcess next;
    startBridge(next, folder, program);
    next.terminate();
    QVERIFY(next.waitForFinished(20000));
    QCOMPARE(next.exitCode(), 0);
    // After a normal stop the file still holds the 7, so the value was read at start and written
    // back at shutdown.
    QVERIFY(folder.read(QStringLiteral("DravelRVX.xml")).contains("<RVX_BDR_Text>7</RVX_BDR_Text>"));
}

// A file named RVX blocks the folder for the lock. The bridge must exit with code 1, name that
// folder, and write no settings file.
void TestProgram::withoutALockTheBridgeDoesNotStart() {
    TestFolder folder;
    const QString program = installProgram(folder);
    folder.write(QStringLiteral("RVX"), "a file where the folder should be");
    QProcess bridge;
    bridge.setProgram(program);
    bridge.start();
    QVERIFY(bridge.waitForFinished(20000));
    QCOMPARE(bridge.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(bridge.readAllStandardError());
    QVERIFY2(said.contains(u"kan haar slotbestand in de map " + folder.path(QStringLiteral("RVX")) +
                           u" niet aanmaken"),
             qPrintable(said));
    QVERIFY(!folder.exists(QStringLiteral("DravelRVX.xml")));
}

// A blocked TempDownloads is reported on standard error, but the bridge still runs and exits with
// code 0.
void TestProgram::unwritableWorkingFolderIsNamedAtStart() {
    TestFolder folder;
    QProcess bridge;
    QByteArray said;
    startWithDownloadsBlocked(bridge, folder, said);
    bridge.terminate();
    QVERIFY(bridge.waitForFinished(20000));
    QCOMPARE(bridge.exitCode(), 0);

    const QString expected =
        QStringLiteral("Map %1 is niet beschrijfbaar (een deel van het pad is geen map): "
                       "updates kunnen niet worden gedownload.")
            .arg(folder.path(QStringLiteral("TempDownloads")));
    // Adds the output that arrived after terminate() to what startWithDownloadsBlocked already
    // read.
    said += bridge.readAllStandardError();
    QVERIFY2(QString::fromLocal8Bit(said).contains(expected), said.constData());
    // The close-time dump shows the operator the same, as an error line of the log.
    const QStringList dumps = folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs);
    QCOMPARE(dumps.size(), 1);
    const QString log = QString::fromLatin1(folder.read(QStringLiteral("RVX/") + dumps.first()));
    QVERIFY2(log.contains(u" - ERR: " + expected), qPrintable(log));
}

// The first scan comes ten seconds after start: this test takes that long.
void TestProgram::linkInTheInboxIsNamedAndLeftAlone() {
    TestFolder folder;
    const QString program = installProgram(folder);
    const QString inbox = folder.mkdir(QStringLiteral("in"));
    folder.mkdir(QStringLiteral("out"));
    folder.write(QStringLiteral("DravelRVX.xml"),
                 "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Configuration>\r\n  <Hoofdscherm>\r\n"
                 "    <xRVXInkomend_Text>" +
                     QFile::encodeName(inbox) + "</xRVXInkomend_Text>\r\n    <xRVXUitgaand_Text>" +
                     QFile::encodeName(folder.path(QStringLiteral("out"))) +
                     "</xRVXUitgaand_Text>\r\n    <RVX_Controle_Checked>TRUE</RVX_Controle_Checked>\r\n"
                     "  </Hoofdscherm>\r\n</Configuration>\r\n");
    const QString secret = folder.write(QStringLiteral("secret"), "root:geheim");
    QVERIFY(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::link(secret, inbox + QStringLiteral("/s.xml")));

    QProcess bridge;
    startBridge(bridge, folder, program);
    // 11 s covers the first scan, which comes ten seconds after start.
    QTest::qWait(11000);
    bridge.terminate();
    QVERIFY(bridge.waitForFinished(20000));
    QCOMPARE(bridge.exitCode(), 0);

    const QStringList dumps = folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs);
    QCOMPARE(dumps.size(), 1);
    const QString log = QString::fromLatin1(folder.read(QStringLiteral("RVX/") + dumps.first()));
    // The link must be named in an ERR line of the dump, stay in place, and never reach
    // RVX/BACKUPS/IN.
    QVERIFY2(log.contains(u" - ERR: " + inbox +
                          u"/s.xml is een symbolische koppeling, geen gewoon bestand; het "
                          u"wordt niet ingelezen en blijft in de inkomende map staan"),
             qPrintable(log));
    QVERIFY(QFileInfo(inbox + QStringLiteral("/s.xml")).isSymLink());
    QVERIFY(folder.list(QStringLiteral("RVX/BACKUPS/IN")).isEmpty());
}

// Logs of an earlier run stand under every name the dumps of this run could take (the names go to the
// second); the run must add its own beside them.
void TestProgram::savedLogsAreNeverReplaced() {
    TestFolder folder;
    const QString program = installProgram(folder);
    folder.mkdir(QStringLiteral("RVX/LOGS"));
    const QDateTime start = QDateTime::currentDateTime();
    QStringList earlier;
    // Seconds -2 to 59 give 62 moments, so 62 dumps and 62 logs are written beforehand.
    for (int second = -2; second < 60; ++second) {
        const QDateTime at = start.addSecs(second);
        const QString dump = at.toString(QStringLiteral("ddMMyyhhmmss")) +
                             QString::number(at.date().month()) + QString::number(at.time().second()) +
                             QStringLiteral(".TXT");
        earlier << QStringLiteral("RVX/") + dump
                << QStringLiteral("RVX/LOGS/RVX") + at.toString(QStringLiteral("yyyyMMddhhmmss")) +
                       QStringLiteral(".LOG");
    }
    for (const QString &file : std::as_const(earlier))
        folder.write(file, "earlier run\r\n");

    QProcess bridge;
    startBridge(bridge, folder, program);
    bridge.terminate();
    QVERIFY(bridge.waitForFinished(20000));
    QCOMPARE(bridge.exitCode(), 0);

    // Every earlier file keeps its text. The run adds exactly one dump ending in "_2.TXT" and one
    // log ending in "_2.LOG".
    for (const QString &file : std::as_const(earlier))
        QCOMPARE(folder.read(file), QByteArray("earlier run\r\n"));
    const QStringList dumps = folder.list(QStringLiteral("RVX")).filter(u"_2.TXT"_qs);
    const QStringList logs = folder.list(QStringLiteral("RVX/LOGS")).filter(u"_2.LOG"_qs);
    QCOMPARE(dumps.size(), 1);
    QCOMPARE(logs.size(), 1);
    // earlier holds 124 names, half of them dumps, so RVX must hold 62 + 1 = 63 .TXT files.
    QCOMPARE(folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs).size(), earlier.size() / 2 + 1);
}

// The close-time dump cannot be written: its failure joins the lines before it, and the exit dump keeps
// them all.
void TestProgram::failedDumpIsAddedToTheLog() {
    TestFolder folder;
    QProcess bridge;
    QByteArray said;
    startWithDownloadsBlocked(bridge, folder, said);
    const Immutable stuck(folder.path(QStringLiteral("RVX")));
    if (!stuck.ok())
        QSKIP("chattr +i is not available on this file system");
    bridge.terminate();
    QVERIFY(bridge.waitForFinished(20000));
    QCOMPARE(bridge.exitCode(), 0);

    const QStringList logs = folder.list(QStringLiteral("RVX/LOGS"));
    QCOMPARE(logs.size(), 1);
    const QStringList lines = QString::fromLatin1(folder.read(QStringLiteral("RVX/LOGS/") + logs.first()))
                                  .split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3); // two lines, each ended by CR LF
    QVERIFY2(lines.at(0).contains(u" - ERR: Map "), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(u" - ERR: Kan bestand " + folder.path(QStringLiteral("RVX/"))),
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).endsWith(u"niet aanmaken: geen toestemming"), qPrintable(lines.at(1)));
}

// The program under test runs as a child process, so this test needs only a QCoreApplication.
QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
