// The program as a service runs it: without window or display, in a working folder of its own, telling
// systemd how it is doing, and stopped by a signal with the normal shutdown.
#include "bookingfolder.h"
#include "notifysocket.h"
#include "testfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>

class TestHeadless : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void workingFolderTakesEverything_data();
    void workingFolderTakesEverything();
    void secondBridgeOnFolderIsRefused();
    void servesAsService();
    void goesOnWhenStandardOutputCloses();
    void everyInboxFileIsHandled();
    void testDatabase_data();
    void testDatabase();
};

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of the program in a folder of its own, so that anything written beside it shows.
QString installProgram(const TestFolder &folder) {
    folder.mkdir(QStringLiteral("bin"));
    const QString target = folder.path(QStringLiteral("bin/DravelRVX"));
    if (!QFile::copy(QStringLiteral(RVX_PROGRAM), target))
        qFatal("cannot copy the program");
    return target;
}

// Returns once the bridge holds its lock in the working folder; its stop-signal handling is in place then.
void startBridge(QProcess &process, const QString &program, const QStringList &arguments,
                 const QString &work) {
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    QVERIFY(process.waitForStarted());
    const QByteArray holder = QByteArray::number(process.processId()) + '\n';
    QTRY_VERIFY_WITH_TIMEOUT(readFile(work + QStringLiteral("/RVX/DravelRVX.lock")).startsWith(holder),
                             20000);
}

void stopBridge(QProcess &process, int signal) {
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

} // namespace

void TestHeadless::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");
    QTest::newRow("help") << QStringList{u"--help"_qs} << 0 << u"--headless"_qs << QString();
    QTest::newRow("version") << QStringList{u"--version"_qs} << 0 << u"DravelRVX 9.0.0.4\n"_qs << QString();
    QTest::newRow("unknown option") << QStringList{u"--headles"_qs} << 2 << QString()
                                    << u"Onbekende optie"_qs;
    QTest::newRow("folder that cannot be made")
        << QStringList{u"--headless"_qs, u"--folder"_qs, u"/proc/rvx-work"_qs} << 1 << QString()
        << u"kan niet worden gemaakt"_qs;
}

// No display and no platform plugin: the options are answered before any window application exists.
void TestHeadless::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(RVX_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(out.contains(standardOutput), qPrintable(out));
    QVERIFY2(err.contains(standardError), qPrintable(err));
    if (exitCode == 0)
        QVERIFY2(err.isEmpty(), qPrintable(err));
}

void TestHeadless::workingFolderTakesEverything_data() {
    QTest::addColumn<bool>("headless");
    QTest::newRow("window") << false;
    QTest::newRow("headless") << true;
}

// Installed under /usr the program's own folder cannot be written: everything goes to the working folder.
void TestHeadless::workingFolderTakesEverything() {
    QFETCH(bool, headless);
    TestFolder folder;
    const QString program = installProgram(folder);
    const QString work = folder.path(QStringLiteral("work"));
    QStringList arguments{u"--folder"_qs, work};
    QProcess bridge;
    if (headless) {
        arguments.prepend(u"--headless"_qs);
        bridge.setProcessEnvironment(withoutDisplay());
    }
    startBridge(bridge, program, arguments, work);
    stopBridge(bridge, SIGTERM);

    QCOMPARE(folder.list(QStringLiteral("bin")), QStringList{u"DravelRVX"_qs});
    for (const auto *made :
         {"DravelRVX.xml", "RVX/LOGS", "RVX/BACKUPS/IN", "RVX/BACKUPS/UIT", "Backups", "TempDownloads"})
        QVERIFY2(folder.exists(u"work/"_qs + QString::fromLatin1(made)), made);
    QCOMPARE(folder.list(QStringLiteral("work/RVX")).filter(u".TXT"_qs).size(), 1);
    QCOMPARE(folder.list(QStringLiteral("work/RVX/LOGS")).filter(u".LOG"_qs).size(), 1);
}

void TestHeadless::secondBridgeOnFolderIsRefused() {
    TestFolder folder;
    const QString program = installProgram(folder);
    const QString work = folder.path(QStringLiteral("work"));
    const QStringList arguments{u"--headless"_qs, u"--folder"_qs, work};
    QProcess first;
    first.setProcessEnvironment(withoutDisplay());
    startBridge(first, program, arguments, work);

    QProcess second;
    second.setProcessEnvironment(withoutDisplay());
    second.start(program, arguments);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(u"draait al vanuit de map"));
    QCOMPARE(first.state(), QProcess::Running);
    stopBridge(first, SIGTERM);
}

// One order booked by the service: the journal sees the log, systemd sees readiness, pings, the status
// with the count, and the stop.
void TestHeadless::servesAsService() {
    TestFolder folder;
    const QString program = installProgram(folder);
    const QString work = folder.path(QStringLiteral("work"));
    prepareBookingFolder(work);
    // Entries the bridge does not use, such as the window's own, come back as they were.
    QByteArray settings = readFile(work + u"/DravelRVX.xml"_qs);
    settings.replace("<FormVersion>0</FormVersion>",
                     "<FormVersion>0</FormVersion>\r\n    <Eigen>blijft</Eigen>");
    folder.write(QStringLiteral("work/DravelRVX.xml"), settings);

    NotifySocket systemd(folder.path());
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(u"NOTIFY_SOCKET"_qs, QString::fromLocal8Bit(systemd.name()));
    environment.insert(u"WATCHDOG_USEC"_qs, u"1000000"_qs);
    QProcess bridge;
    bridge.setProcessEnvironment(environment);
    startBridge(bridge, program, {u"--headless"_qs, u"--folder"_qs, work}, work);

    QTRY_VERIFY_WITH_TIMEOUT(systemd.received("READY=1"), 10000);
    QVERIFY2(systemd.last("STATUS=").startsWith("Nog geen scan"), systemd.last("STATUS=").constData());
    // The first scan comes ten seconds after the start; meanwhile nobody reads the socket, as a busy
    // systemd would not, and the bridge must go on all the same.
    QTRY_VERIFY_WITH_TIMEOUT(!acknowledgements(work).isEmpty(), 30000);
    QVERIFY2(acknowledgements(work).first().startsWith(u"Vorta_1_4711_"),
             qPrintable(acknowledgements(work).first()));
    QTRY_VERIFY_WITH_TIMEOUT(systemd.last("STATUS=").contains("vandaag 1 geboekt en 0 geweigerd"), 10000);
    QVERIFY(systemd.last("STATUS=").startsWith("Laatste scan "));
    QVERIFY(systemd.received("WATCHDOG=1"));
    QVERIFY(!systemd.received("STOPPING=1"));

    stopBridge(bridge, SIGINT);
    QCOMPARE(systemd.messages().last(), QByteArray("STOPPING=1"));
    const QString out = QString::fromLocal8Bit(bridge.readAllStandardOutput());
    QVERIFY2(out.contains(u" - order: 4711"), qPrintable(out));
    // Every line of the log went out as it was appended, and only once.
    const QStringList logged = out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(logged.filter(u" - order: 4711"_qs).size(), 1);
    QCOMPARE(folder.list(QStringLiteral("work/RVX")).filter(u".TXT"_qs).size(), 1);
    const QByteArray written = folder.read(QStringLiteral("work/DravelRVX.xml"));
    QVERIFY(written.contains("<Eigen>blijft</Eigen>"));
    QVERIFY(written.contains("<RVX_Vervoerder_Text>VORTA01</RVX_Vervoerder_Text>"));
    QVERIFY(written.contains("<NormPos>"));
}

// Names a Windows writer or a broken program may give: whatever the bytes, the file is booked or refused
// and answered, and an order's numbers are read whole.
void TestHeadless::everyInboxFileIsHandled() {
    TestFolder folder;
    const QString program = installProgram(folder);
    const QString work = folder.path(QStringLiteral("work"));
    prepareBookingFolder(work);
    const QByteArray order = folder.read(QStringLiteral("work/inbox/order.xml"));
    const QByteArray inbox = QFile::encodeName(work + u"/inbox/"_qs);
    const auto put = [&](const QByteArray &name, QByteArray content) {
        QFile file(QFile::decodeName(inbox + "new.tmp"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        QCOMPARE(std::rename(QByteArray(inbox + "new.tmp").constData(), QByteArray(inbox + name).constData()),
                 0);
    };
    const auto withOrderId = [&](const QByteArray &id) {
        return QByteArray(order).replace("<orderId>4711</orderId>",
                                         QByteArray("<orderId>" + id + "</orderId>"));
    };
    put("caf\xE9.xml", withOrderId("4712"));          // Windows-1252
    put("half\xC3.XML", withOrderId("4713"));         // a sequence cut short
    put("pair\xED\xA0\x80.xml", withOrderId("4714")); // half a surrogate pair, encoded
    put("amount.xml", withOrderId("4715").replace("<p_TotalCost>12.50</p_TotalCost>",
                                                  QByteArray("<p_TotalCost>5e1\0junk</p_TotalCost>", 36)));
    put("no-envelope\xE9.xml", "<order_exchange/>");

    QProcess bridge;
    bridge.setProcessEnvironment(withoutDisplay());
    startBridge(bridge, program, {u"--headless"_qs, u"--folder"_qs, work}, work);
    QTRY_COMPARE_WITH_TIMEOUT(acknowledgements(work).size(), 5, 60000);
    stopBridge(bridge, SIGTERM);

    QStringList answered = acknowledgements(work);
    for (QString &name : answered)
        name = name.section(u'_', 1, 2);
    answered.sort();
    QCOMPARE(answered, (QStringList{u"1_4711"_qs, u"1_4712"_qs, u"1_4713"_qs, u"1_4714"_qs, u"2_4715"_qs}));
    QCOMPARE(QDir(work + u"/inbox"_qs).entryList(QDir::Files | QDir::Hidden), QStringList());
    const QString out = QString::fromLocal8Bit(bridge.readAllStandardOutput());
    QVERIFY2(out.contains(u"Ongeldig pakket ontvangen - "_qs + work + u"/inbox/no-envelope\\xE9.xml"_qs),
             qPrintable(out));
    QVERIFY2(out.contains(u"is not a valid floating point value for field"_qs), qPrintable(out));
    QVERIFY(folder.list(QStringLiteral("work/RVX/BACKUPS/IN")).contains(u"caf\\xE9.xml"_qs));
}

// The journal (or the pipe the bridge was started into) may go away; the log lines then go nowhere, and
// the bridge runs on.
void TestHeadless::goesOnWhenStandardOutputCloses() {
    TestFolder folder;
    const QString program = installProgram(folder);
    const QString work = folder.path(QStringLiteral("work"));
    // Not XML: the bridge logs an error at start, its first line on standard output.
    folder.write(QStringLiteral("work/DravelRVX.xml"), "<Configuration><Hoofdscherm>");
    QProcess reader;
    QProcess bridge;
    bridge.setProcessEnvironment(withoutDisplay());
    bridge.setStandardOutputProcess(&reader);
    // The reader is gone before the bridge writes its first line.
    reader.start(QStringLiteral("true"), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(reader.state(), QProcess::NotRunning, 20000);
    startBridge(bridge, program, {u"--headless"_qs, u"--folder"_qs, work}, work);

    QTRY_VERIFY_WITH_TIMEOUT(folder.exists(QStringLiteral("work/DravelRVX.xml.defect")), 20000);
    QTest::qWait(500);
    QCOMPARE(bridge.state(), QProcess::Running);
    stopBridge(bridge, SIGTERM);
}

void TestHeadless::testDatabase_data() {
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");
    QTest::newRow("embedded database")
        << QByteArray("sqlite:rvx.db") << 0 << u"met succes geopend"_qs << QString();
    QTest::newRow("database that cannot be made")
        << QByteArray("sqlite:/proc/rvx/rvx.db") << 1 << QString() << u"Database koppeling mislukt: "_qs;
}

void TestHeadless::testDatabase() {
    QFETCH(QByteArray, server);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);
    TestFolder folder;
    prepareBookingFolder(folder.path());
    QByteArray settings = folder.read(QStringLiteral("DravelRVX.xml"));
    settings.replace("sqlite:rvx.db", server);
    folder.write(QStringLiteral("DravelRVX.xml"), settings);

    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(RVX_PROGRAM), {u"--test-database"_qs, u"--folder"_qs, folder.path()});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(out.contains(standardOutput), qPrintable(out));
    QVERIFY2(err.contains(standardError), qPrintable(err));
    // A test starts nothing and writes no settings or working folders.
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), settings);
    QVERIFY(!folder.exists(QStringLiteral("RVX")));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "test_headless.moc"
