// The program as a service runs it: without window or display, in a working folder of its own, telling
// systemd how it is doing, and stopped by a signal with the normal shutdown. The service program and the
// window program with --headless run the same bridge, so each case runs against both.
#include "bookingfolder.h"
#include "notifysocket.h"
#include "testfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PR_SET_MDWE // Linux 6.3; the C library's headers may be older than the kernel
#define PR_SET_MDWE 65
#define PR_MDWE_REFUSE_EXEC_GAIN 1
#endif

class TestHeadless : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void workingFolderTakesEverything_data();
    void workingFolderTakesEverything();
    void readOnlyProgramFolderIsNeverTheWorkingFolder_data();
    void readOnlyProgramFolderIsNeverTheWorkingFolder();
    void secondBridgeOnFolderIsRefused_data();
    void secondBridgeOnFolderIsRefused();
    void secondWindowBringsTheFirstForward();
    void servesAsService_data();
    void servesAsService();
    void goesOnWhenStandardOutputCloses_data();
    void goesOnWhenStandardOutputCloses();
    void everyInboxFileIsHandled();
    void logLinesFromOutsideStayOneLine();
    void booksUnderTheServiceConditions();
    void testDatabase_data();
    void testDatabase();
    void unusableSettingsFileIsNamedAndKept_data();
    void unusableSettingsFileIsNamedAndKept();
    void checkTellsEveryProblem_data();
    void checkTellsEveryProblem();
    void hangUpReadsSettingsAgain_data();
    void hangUpReadsSettingsAgain();
    void windowReadsSettingsAgainOnHangUp();
    void settingsEditedWhileRunningSurviveStop_data();
    void settingsEditedWhileRunningSurviveStop();
    void serviceLoadsNoWindowLibrary_data();
    void serviceLoadsNoWindowLibrary();
};

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString windowProgram = QStringLiteral(RVX_PROGRAM);
const QString serviceProgram = QStringLiteral(RVX_SERVICE_PROGRAM);

// One row per program that runs the bridge without a window: the service, and the window's --headless.
// The columns: the program, and the options that start it without a window.
void addHeadlessRows() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("headless");
    QTest::newRow("dravelrvxd") << serviceProgram << QStringList();
    QTest::newRow("DravelRVX --headless") << windowProgram << QStringList{u"--headless"_qs};
}

// The row's program copied into a folder of its own, so that anything written beside it shows, with its
// working folder beside it.
struct InstalledProgram {
    InstalledProgram() {
        QFETCH(QString, program);
        QFETCH(QStringList, headless);
        name = QFileInfo(program).fileName();
        folder.mkdir(QStringLiteral("bin"));
        path = folder.path(u"bin/"_qs + name);
        if (!QFile::copy(program, path))
            qFatal("cannot copy the program");
        work = folder.path(QStringLiteral("work"));
        writeIdleSettings(work);
        arguments = headless + QStringList{u"--folder"_qs, work};
        withoutWindow = program == serviceProgram || !headless.isEmpty();
    }

    TestFolder folder;
    QString name;
    QString path;
    QString work;
    // The headless options, if any, and the working folder.
    QStringList arguments;
    bool withoutWindow = false;
};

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

// The lock is taken before the settings file is read: a test that edits the file must wait until the
// program has read it, which its first booking shows.
QProcessEnvironment scanningAtOnce(QProcessEnvironment environment) {
    environment.insert(u"RVX_TEST_SCAN_INTERVAL_MS"_qs, u"50"_qs);
    return environment;
}

void waitUntilBooked(const QString &work) {
    QTRY_VERIFY_WITH_TIMEOUT(!acknowledgements(work).isEmpty(), 20000);
}

// The row's program on a booking folder, once it has read its settings file: a test may edit it then.
void startOnBookingFolder(const InstalledProgram &installed, QProcess &bridge) {
    prepareBookingFolder(installed.work);
    bridge.setProcessEnvironment(scanningAtOnce(withoutDisplay()));
    startBridge(bridge, installed.path, installed.arguments, installed.work);
    waitUntilBooked(installed.work);
}

void stopBridge(QProcess &process, int signal) {
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// Starts the bridge with the order of prepareBookingFolder() held back, then moves it into the inbox: the
// bridge scans at once instead of at its first tick. Returns once the order is answered.
void bookHeldBackOrder(QProcess &bridge, const QString &program, const QString &work) {
    const QString order = work + u"/inbox/order.xml"_qs;
    const QString heldBack = work + u"/order.xml"_qs;
    QVERIFY(QFile::rename(order, heldBack));
    startBridge(bridge, program, {u"--headless"_qs, u"--folder"_qs, work}, work);
    QVERIFY(QFile::rename(heldBack, order));
    QTRY_VERIFY_WITH_TIMEOUT(!acknowledgements(work).isEmpty(), 30000);
}

// Every line as the log writes it: a time stamp and " - ", nothing that steers a terminal.
void verifyOneLinePerLine(const QStringList &lines) {
    static const QRegularExpression logLine(
        u"^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - [^\\x00-\\x1f\\x7f]*$"_qs);
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines)
        QVERIFY2(logLine.match(line).hasMatch(), line.toUtf8().toPercentEncoding(" -:\\").constData());
}

} // namespace

void TestHeadless::commandLine_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");
    for (const QString &program : {serviceProgram, windowProgram}) {
        const QByteArray name = QFileInfo(program).fileName().toUtf8();
        QTest::addRow("%s, help", name.constData())
            << program << QStringList{u"--help"_qs} << 0 << u"--headless"_qs << QString();
        QTest::addRow("%s, version", name.constData())
            << program << QStringList{u"--version"_qs} << 0 << u"DravelRVX 9.0.0.4\n"_qs << QString();
        QTest::addRow("%s, unknown option", name.constData())
            << program << QStringList{u"--headles"_qs} << 2 << QString() << u"Onbekende optie"_qs;
        // A mistyped folder holds no settings: named, and nothing is made there.
        QTest::addRow("%s, folder without settings", name.constData())
            << program << QStringList{u"--headless"_qs, u"--folder"_qs, u"/proc/rvx-work"_qs} << 1
            << QString() << u"Instellingenbestand /proc/rvx-work/DravelRVX.xml ontbreekt"_qs;
    }
    QTest::newRow("dravelrvxd, headless implied, folder without settings")
        << serviceProgram << QStringList{u"--folder"_qs, u"/proc/rvx-work"_qs} << 1 << QString()
        << u"--folder"_qs;
}

// No display and no platform plugin: the options are answered before any window application exists.
void TestHeadless::commandLine() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(out.contains(standardOutput), qPrintable(out));
    QVERIFY2(err.contains(standardError), qPrintable(err));
    if (exitCode == 0)
        QVERIFY2(err.isEmpty(), qPrintable(err));
}

void TestHeadless::workingFolderTakesEverything_data() {
    addHeadlessRows();
    QTest::newRow("window") << windowProgram << QStringList();
}

// Installed under /usr the program's own folder cannot be written: everything goes to the working folder.
void TestHeadless::workingFolderTakesEverything() {
    InstalledProgram installed;
    const TestFolder &folder = installed.folder;
    QProcess bridge;
    if (installed.withoutWindow)
        bridge.setProcessEnvironment(withoutDisplay());
    startBridge(bridge, installed.path, installed.arguments, installed.work);
    stopBridge(bridge, SIGTERM);

    QCOMPARE(folder.list(QStringLiteral("bin")), QStringList{installed.name});
    for (const auto *made :
         {"DravelRVX.xml", "RVX/LOGS", "RVX/BACKUPS/IN", "RVX/BACKUPS/UIT", "Backups", "TempDownloads"})
        QVERIFY2(folder.exists(u"work/"_qs + QString::fromLatin1(made)), made);
    QCOMPARE(folder.list(QStringLiteral("work/RVX")).filter(u".TXT"_qs).size(), 1);
    QCOMPARE(folder.list(QStringLiteral("work/RVX/LOGS")).filter(u".LOG"_qs).size(), 1);
}

void TestHeadless::readOnlyProgramFolderIsNeverTheWorkingFolder_data() {
    addHeadlessRows();
    QTest::newRow("window") << windowProgram << QStringList();
}

// Installed under /usr and started without --folder: the window works in the user's own data folder, a
// service refuses and says how to give it one. Run as an ordinary user, to whom the folder is read-only.
void TestHeadless::readOnlyProgramFolderIsNeverTheWorkingFolder() {
    InstalledProgram installed;
    const TestFolder &folder = installed.folder;
    const QString data = folder.mkdir(QStringLiteral("data"));
    const auto nobodyMayEnter = QFileDevice::Permissions(0x7755);
    QVERIFY(QFile::setPermissions(folder.path(), nobodyMayEnter));
    QVERIFY(QFile::setPermissions(folder.path(QStringLiteral("bin")), QFileDevice::Permissions(0x5555)));
    QVERIFY(::chown(QFile::encodeName(data).constData(), 65534, 65534) == 0);
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(u"XDG_DATA_HOME"_qs, data);
    if (!installed.withoutWindow)
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    QProcess bridge;
    bridge.setProcessEnvironment(environment);
    const QStringList asNobody{u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs,
                               installed.path};
    const QStringList headless = installed.arguments.mid(0, installed.arguments.indexOf(u"--folder"_qs));

    if (installed.withoutWindow) {
        bridge.start(u"setpriv"_qs, asNobody + headless);
        QVERIFY(bridge.waitForFinished(20000));
        QCOMPARE(bridge.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(bridge.readAllStandardError());
        QVERIFY2(err.contains(u"(geen toestemming)") && err.contains(u"--folder"), qPrintable(err));
        QVERIFY(folder.list(QStringLiteral("data")).isEmpty());
    } else {
        const QString work = data + u"/dravelrvx"_qs;
        startBridge(bridge, u"setpriv"_qs, asNobody, work);
        stopBridge(bridge, SIGTERM);
        QVERIFY(QFileInfo::exists(work + u"/DravelRVX.xml"_qs));
    }
    QCOMPARE(folder.list(QStringLiteral("bin")), QStringList{installed.name});
}

void TestHeadless::secondBridgeOnFolderIsRefused_data() {
    addHeadlessRows();
}

void TestHeadless::secondBridgeOnFolderIsRefused() {
    InstalledProgram installed;
    QProcess first;
    first.setProcessEnvironment(withoutDisplay());
    startBridge(first, installed.path, installed.arguments, installed.work);

    QProcess second;
    second.setProcessEnvironment(withoutDisplay());
    second.start(installed.path, installed.arguments);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(u"draait al vanuit de map"));
    QCOMPARE(first.state(), QProcess::Running);
    stopBridge(first, SIGTERM);
}

// A second start from the menu finds the window of the first and ends without an error box; a window
// started on a folder that a service holds is still refused, as there is no window to bring forward.
void TestHeadless::secondWindowBringsTheFirstForward() {
    TestFolder folder;
    const QString work = folder.path(QStringLiteral("work"));
    writeIdleSettings(work);
    const QStringList arguments{u"--folder"_qs, work};
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    QProcess first;
    first.setProcessEnvironment(environment);
    startBridge(first, windowProgram, arguments, work);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(windowProgram, arguments);
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(!said.contains(u"draait al"), qPrintable(said));
    QCOMPARE(first.state(), QProcess::Running);
    stopBridge(first, SIGTERM);

    QProcess service;
    service.setProcessEnvironment(withoutDisplay());
    startBridge(service, serviceProgram, arguments, work);
    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(windowProgram, arguments);
    QVERIFY(window.waitForFinished(20000));
    QCOMPARE(window.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(window.readAllStandardError()).contains(u"draait al vanuit de map"));
    stopBridge(service, SIGTERM);
}

void TestHeadless::servesAsService_data() {
    addHeadlessRows();
}

// One order booked by the service: the journal sees the log, systemd sees readiness, pings, the status
// with the count, and the stop.
void TestHeadless::servesAsService() {
    InstalledProgram installed;
    const TestFolder &folder = installed.folder;
    const QString &work = installed.work;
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
    environment.insert(u"JOURNAL_STREAM"_qs, u"8:4711"_qs);
    QProcess bridge;
    bridge.setProcessEnvironment(environment);
    startBridge(bridge, installed.path, installed.arguments, work);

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
    // The journal learns each line's priority, what the bridge works on, and that it stopped.
    for (const QString &line : logged)
        QVERIFY2(QRegularExpression(u"^<[346]>\\d"_qs).match(line).hasMatch(), qPrintable(line));
    const QStringList started =
        logged.filter(u" - Gestart: DravelRVX 9.0.0.4, werkmap "_qs + work +
                      u", database SQLite rvx.db (rvx), inkomend "_qs + work + u"/inbox"_qs);
    QCOMPARE(started.size(), 1);
    QVERIFY(started.first().startsWith(u"<6>"));
    QVERIFY2(logged.last().startsWith(u"<6>") && logged.last().endsWith(u" - Gestopt"),
             qPrintable(logged.last()));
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
    const QString program = QStringLiteral(RVX_SERVICE_PROGRAM);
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

void TestHeadless::goesOnWhenStandardOutputCloses_data() {
    addHeadlessRows();
}

// The journal (or the pipe the bridge was started into) may go away; the log lines then go nowhere, and
// the bridge runs on.
void TestHeadless::goesOnWhenStandardOutputCloses() {
    InstalledProgram installed;
    const TestFolder &folder = installed.folder;
    // A log folder others may enter: the bridge closes it at start and says so, its first line on
    // standard output.
    folder.mkdir(QStringLiteral("work/RVX"));
    QFile::setPermissions(installed.work + u"/RVX"_qs, QFileDevice::Permissions(0x7755));
    QProcess reader;
    QProcess bridge;
    bridge.setProcessEnvironment(withoutDisplay());
    bridge.setStandardOutputProcess(&reader);
    // The reader is gone before the bridge writes its first line.
    reader.start(QStringLiteral("true"), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(reader.state(), QProcess::NotRunning, 20000);
    startBridge(bridge, installed.path, installed.arguments, installed.work);

    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(installed.work + u"/RVX"_qs).permissions() & QFileDevice::ReadOther,
                              QFileDevice::Permissions(), 20000);
    QTest::qWait(500);
    QCOMPARE(bridge.state(), QProcess::Running);
    stopBridge(bridge, SIGTERM);
}

// An order id and a file name are written by whoever writes the inbox: they must not forge a log line
// on standard output (the journal) or in the log file, nor reach a terminal as an escape sequence.
void TestHeadless::logLinesFromOutsideStayOneLine() {
    TestFolder folder;
    const QString program = QStringLiteral(RVX_SERVICE_PROGRAM);
    const QString work = folder.path(QStringLiteral("work"));
    prepareBookingFolder(work);
    QByteArray order = folder.read(QStringLiteral("work/inbox/order.xml"));
    order.replace("<orderId>4711</orderId>",
                  "<orderId>4711\r\n13-12 00:00:00 - order: FORGED\x1b[2J</orderId>");
    folder.write(QStringLiteral("work/inbox/order.xml"), order);
    folder.write(QStringLiteral("work/inbox/bad\n13-12 00:00:00 - order: FORGED.xml"),
                 "<no_order_exchange></no_order_exchange>");
    QProcess bridge;
    bridge.setProcessEnvironment(withoutDisplay());
    bookHeldBackOrder(bridge, program, work);
    stopBridge(bridge, SIGTERM);

    const QByteArray out = bridge.readAllStandardOutput();
    QVERIFY(!out.contains('\x1b'));
    const QStringList lines = QString::fromLocal8Bit(out).split(u'\n', Qt::SkipEmptyParts);
    verifyOneLinePerLine(lines);
    for (const QString &line : lines.filter(u"FORGED"_qs))
        QVERIFY2(line.contains(u"\\n13-12 00:00:00 - order: FORGED"), qPrintable(line));
    QCOMPARE(lines.filter(u" - order: 4711\\r\\n13-12 00:00:00 - order: FORGED\\x1b[2J"_qs).size(), 1);
    QCOMPARE(lines.filter(u"/bad\\n13-12 00:00:00 - order: FORGED.xml"_qs).size(), 1);
    const QStringList logFiles = folder.list(QStringLiteral("work/RVX/LOGS"));
    QCOMPARE(logFiles.size(), 1);
    const QByteArray logFile = folder.read(u"work/RVX/LOGS/"_qs + logFiles.constFirst());
    QVERIFY(logFile.endsWith("\r\n"));
    QStringList fileLines = QString::fromLatin1(logFile).split(u"\r\n"_qs);
    fileLines.removeLast();
    verifyOneLinePerLine(fileLines);
}

// What the unit allows the service, as far as it can be had without systemd: no writable and
// executable memory, the umask, and an address space of half the unit's memory ceiling (the address space
// is always larger than the memory in use).
void TestHeadless::booksUnderTheServiceConditions() {
    TestFolder folder;
    const QString program = QStringLiteral(RVX_SERVICE_PROGRAM);
    const QString work = folder.path(QStringLiteral("work"));
    prepareBookingFolder(work);
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(u"QT_ENABLE_REGEXP_JIT"_qs, u"0"_qs);
    const auto serviceConditions = [] {
        constexpr rlim_t addressSpace = rlim_t(256) << 20;
        const rlimit limit{addressSpace, addressSpace};
        ::umask(0077);
        if (::setrlimit(RLIMIT_AS, &limit) != 0 ||
            ::prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0)
            ::_exit(125);
    };
    QProcess probe;
    probe.setChildProcessModifier(serviceConditions);
    probe.start(QStringLiteral("true"), QStringList());
    QVERIFY(probe.waitForFinished(20000));
    if (probe.exitCode() == 125)
        QSKIP("this kernel cannot refuse writable and executable memory (Linux 6.3 and later can)");
    QProcess bridge;
    bridge.setProcessEnvironment(environment);
    bridge.setChildProcessModifier(serviceConditions);
    bookHeldBackOrder(bridge, program, work);
    QVERIFY2(acknowledgements(work).first().startsWith(u"Vorta_1_4711_"),
             qPrintable(acknowledgements(work).first()));
    stopBridge(bridge, SIGTERM);
}

void TestHeadless::testDatabase_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");
    for (const QString &program : {serviceProgram, windowProgram}) {
        const QByteArray name = QFileInfo(program).fileName().toUtf8();
        QTest::addRow("%s, embedded database", name.constData())
            << program << QByteArray("sqlite:rvx.db") << 0 << u"met succes geopend"_qs << QString();
        QTest::addRow("%s, database that cannot be made", name.constData())
            << program << QByteArray("sqlite:/proc/rvx/rvx.db") << 1 << QString()
            << u"Database koppeling mislukt: "_qs;
    }
}

void TestHeadless::testDatabase() {
    QFETCH(QString, program);
    QFETCH(QByteArray, server);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);
    TestFolder folder;
    prepareBookingFolder(folder.path());
    QByteArray settings = folder.read(QStringLiteral("DravelRVX.xml"));
    settings.replace("sqlite:rvx.db", server);
    folder.write(QStringLiteral("DravelRVX.xml"), settings);

    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(program, {u"--test-database"_qs, u"--folder"_qs, folder.path()});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(out.contains(standardOutput), qPrintable(out));
    QVERIFY2(err.contains(standardError), qPrintable(err));
    // A test starts nothing and writes no settings or working folders.
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), settings);
    QVERIFY(!folder.exists(QStringLiteral("RVX")));
}

void TestHeadless::unusableSettingsFileIsNamedAndKept_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QByteArray>("settings"); // empty: no file
    QTest::addColumn<QString>("said");
    const QByteArray malformed = "<Configuration>\r\n<Hoofdscherm>\r\n</Configuration>\r\n";
    for (const QString &program : {serviceProgram, windowProgram}) {
        const QByteArray name = QFileInfo(program).fileName().toUtf8();
        for (const QString &mode : {u"--headless"_qs, u"--test-database"_qs, u"--check"_qs}) {
            const QByteArray row = name + ' ' + mode.toUtf8();
            QTest::addRow("%s, no file", row.constData())
                << program << QStringList{mode} << QByteArray() << u"DravelRVX.xml ontbreekt"_qs;
            QTest::addRow("%s, not XML", row.constData())
                << program << QStringList{mode} << malformed
                << u"DravelRVX.xml is onbruikbaar (geen geldige XML op regel "_qs;
        }
    }
}

// Without a window nobody would see a bridge run on defaults: the file is named with what is wrong, left
// as it is, and nothing starts.
void TestHeadless::unusableSettingsFileIsNamedAndKept() {
    QFETCH(QString, program);
    QFETCH(QStringList, mode);
    QFETCH(QByteArray, settings);
    QFETCH(QString, said);
    TestFolder folder;
    if (!settings.isEmpty())
        folder.write(QStringLiteral("DravelRVX.xml"), settings);

    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(program, mode + QStringList{u"--folder"_qs, folder.path()});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString output =
        QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    QVERIFY2(output.contains(folder.path() + u'/' + said), qPrintable(output));
    QCOMPARE(folder.list(QString()), settings.isEmpty() ? QStringList() : QStringList{u"DravelRVX.xml"_qs});
    if (!settings.isEmpty())
        QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), settings);
}

void TestHeadless::checkTellsEveryProblem_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<bool>("outboxThere");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("failure"); // the one "FOUT: " line's start, if any
    for (const QString &program : {serviceProgram, windowProgram}) {
        const QByteArray name = QFileInfo(program).fileName().toUtf8();
        QTest::addRow("%s, all well", name.constData())
            << program << QByteArray("sqlite:rvx.db") << true << 0 << QString();
        QTest::addRow("%s, outbox gone", name.constData())
            << program << QByteArray("sqlite:rvx.db") << false << 1 << u"FOUT: Uitgaande map "_qs;
        QTest::addRow("%s, database that cannot be made", name.constData())
            << program << QByteArray("sqlite:/proc/rvx/rvx.db") << true << 1
            << u"FOUT: Database koppeling mislukt: "_qs;
    }
}

// One line per check, the working folders that are still to be made included; only a clean run exits 0.
void TestHeadless::checkTellsEveryProblem() {
    QFETCH(QString, program);
    QFETCH(QByteArray, server);
    QFETCH(bool, outboxThere);
    QFETCH(int, exitCode);
    QFETCH(QString, failure);
    TestFolder folder;
    prepareBookingFolder(folder.path());
    QByteArray settings = folder.read(QStringLiteral("DravelRVX.xml"));
    settings.replace("sqlite:rvx.db", server);
    folder.write(QStringLiteral("DravelRVX.xml"), settings);
    if (!outboxThere)
        QVERIFY(QDir(folder.path(QStringLiteral("outbox"))).removeRecursively());

    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(program, {u"--check"_qs, u"--folder"_qs, folder.path()});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), exitCode);
    const QStringList lines =
        QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Program folder and six working folders, the settings file, inbox, outbox, database.
    QCOMPARE(lines.size(), 11);
    const QStringList failed = lines.filter(QRegularExpression(u"^FOUT: "_qs));
    QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty())
        QVERIFY2(failed.first().startsWith(failure), qPrintable(failed.first()));
    QVERIFY2(lines.filter(u"(wordt bij de start gemaakt)"_qs).size() == 6, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.size() - failed.size(), lines.filter(QRegularExpression(u"^OK: "_qs)).size());
    QVERIFY(!folder.exists(QStringLiteral("RVX")));
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), settings);
}

void TestHeadless::hangUpReadsSettingsAgain_data() {
    addHeadlessRows();
}

// SIGHUP is what "systemctl reload" sends: the settings file is read again and each change named, the
// password's value never; a file that cannot be read keeps the running settings and is left alone.
void TestHeadless::hangUpReadsSettingsAgain() {
    InstalledProgram installed;
    const TestFolder &folder = installed.folder;
    QProcess bridge;
    startOnBookingFolder(installed, bridge);

    QByteArray settings = folder.read(QStringLiteral("work/DravelRVX.xml"));
    settings.replace("VORTA01", "VORTA02");
    settings.replace("<FormVersion>0</FormVersion>",
                     "<FormVersion>0</FormVersion>\r\n    <xPaswoordSQL_Text>geheim-2</xPaswoordSQL_Text>");
    folder.write(QStringLiteral("work/DravelRVX.xml"), settings);
    QString out;
    ::kill(pid_t(bridge.processId()), SIGHUP);
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += QString::fromLocal8Bit(bridge.readAllStandardOutput()))
            .contains(u"Instelling RVX_Vervoerder gewijzigd: \"VORTA01\" wordt \"VORTA02\""),
        20000);
    QVERIFY2(out.contains(u" - Instelling xPaswoordSQL gewijzigd\n"), qPrintable(out));
    QVERIFY2(!out.contains(u"geheim-2"), qPrintable(out));
    QCOMPARE(out.count(u" - Instelling "), 2);

    const QByteArray broken = "<Configuration><Hoofdscherm>";
    folder.write(QStringLiteral("work/DravelRVX.xml"), broken);
    ::kill(pid_t(bridge.processId()), SIGHUP);
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromLocal8Bit(bridge.readAllStandardOutput()))
                                 .contains(u"de huidige instellingen blijven gelden"),
                             20000);
    QCOMPARE(bridge.state(), QProcess::Running);
    QVERIFY(!folder.exists(QStringLiteral("work/DravelRVX.xml.defect")));

    // The administrator is still at work on the file: stopping does not overwrite it.
    stopBridge(bridge, SIGTERM);
    QCOMPARE(folder.read(QStringLiteral("work/DravelRVX.xml")), broken);
}

// The window takes a reload as the service does; its log file names the change.
void TestHeadless::windowReadsSettingsAgainOnHangUp() {
    TestFolder folder;
    const QString work = folder.path(QStringLiteral("work"));
    prepareBookingFolder(work);
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    QProcess window;
    window.setProcessEnvironment(scanningAtOnce(environment));
    startBridge(window, windowProgram, {u"--folder"_qs, work}, work);
    waitUntilBooked(work);
    QByteArray settings = folder.read(QStringLiteral("work/DravelRVX.xml"));
    settings.replace("VORTA01", "VORTA02");
    folder.write(QStringLiteral("work/DravelRVX.xml"), settings);
    ::kill(pid_t(window.processId()), SIGHUP);
    // Both signals are taken in the order they came.
    stopBridge(window, SIGTERM);

    const QStringList logFiles = folder.list(QStringLiteral("work/RVX/LOGS"));
    QCOMPARE(logFiles.size(), 1);
    const QByteArray logged = folder.read(u"work/RVX/LOGS/"_qs + logFiles.constFirst());
    QVERIFY2(logged.contains(" - Instelling RVX_Vervoerder gewijzigd: \"VORTA01\" wordt \"VORTA02\""),
             logged.constData());
    // The file read again is the one the stop compares with: the window writes it, the new value kept.
    const QByteArray written = folder.read(QStringLiteral("work/DravelRVX.xml"));
    QVERIFY2(written.contains("<NormPos>") &&
                 written.contains("<RVX_Vervoerder_Text>VORTA02</RVX_Vervoerder_Text>"),
             written.constData());
}

void TestHeadless::settingsEditedWhileRunningSurviveStop_data() {
    addHeadlessRows();
}

void TestHeadless::settingsEditedWhileRunningSurviveStop() {
    InstalledProgram installed;
    const TestFolder &folder = installed.folder;
    QProcess bridge;
    startOnBookingFolder(installed, bridge);
    QByteArray edited = folder.read(QStringLiteral("work/DravelRVX.xml"));
    edited.replace("VORTA01", "VORTA02");
    folder.write(QStringLiteral("work/DravelRVX.xml"), edited);
    stopBridge(bridge, SIGTERM);

    QCOMPARE(folder.read(QStringLiteral("work/DravelRVX.xml")), edited);
    const QString out = QString::fromLocal8Bit(bridge.readAllStandardOutput());
    QVERIFY2(out.contains(u"DravelRVX.xml is gewijzigd sinds het werd ingelezen en blijft zoals het is"),
             qPrintable(out));
}

void TestHeadless::serviceLoadsNoWindowLibrary_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("windowLibraries");
    QTest::newRow("dravelrvxd") << serviceProgram << false;
    // The window program shows that the check sees such a library when one is there.
    QTest::newRow("DravelRVX") << windowProgram << true;
}

// A server without a display has none of the widget, GUI, X or OpenGL libraries; the service must not
// need one, not even through another library.
void TestHeadless::serviceLoadsNoWindowLibrary() {
    QFETCH(QString, program);
    QFETCH(bool, windowLibraries);
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    QVERIFY(ldd.waitForFinished(20000));
    QCOMPARE(ldd.exitCode(), 0);
    const QString loaded = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    QVERIFY2(loaded.contains(u"libQt6Core.so"), qPrintable(loaded));
    const QRegularExpression windowLibrary(
        QStringLiteral(
            R"(^\s*(libQt6(Widgets|Gui|OpenGL|XcbQpa)|libX|libxcb|libxkb|libE?GL|libOpenGL|libGLX|)"
            R"(libwayland)\S*)"),
        QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = windowLibrary.globalMatch(loaded); it.hasNext();)
        found.append(it.next().captured(0).trimmed());
    if (windowLibraries)
        QVERIFY2(found.contains(u"libQt6Widgets.so.6"), qPrintable(loaded));
    else
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u", ")));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "test_headless.moc"
