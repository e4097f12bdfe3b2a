// The real program killed again and again while it books: at each step of a booking (through the
// RVX_TEST_CRASH_AT seam) and at random moments, restarted after every kill, and at the end every order
// has exactly one ride, one journal row on that ride and one acknowledgement. Also several bridges, each in
// its own program folder, on one inbox, outbox and database.
//
// Three bridges on one inbox of which one is killed for good in the middle of a file and one is paused
// (SIGSTOP) past the takeover limit and then resumed: the third finishes their files, nothing twice.
//
// The short form runs in CTest. The long form, by hand:
//   RVX_CRASH_LONG=1 build/tests/gui/test_crash
// takes 4,000 orders through 50 random kills (1,000 orders through three bridges on one inbox, 2,000
// through the takeover) and prints its figures.
//
// The database faults (a link cut or a server frozen at the journal insert, through a proxy; another
// program holding the SQLite write lock) run on 60 orders; the long form takes 1,000 orders through a cut at
// every seventh journal insert, five frozen servers, and the lock taken again and again.
#include "core/settings/settings.h"
#include "core/settings/settingsfile.h"

#include "tcpproxy.h"
#include "testdatabase.h"
#include "testfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>

enum class DatabaseFault {
    LinkCutBeforeTheJournalInsert,
    LinkCutAtTheJournalInsertsAnswer,
    ServerFrozenAtTheJournalInsert,
    ServerFrozenAWhile,
    WriteLockHeldByAnotherProgram,
};
Q_DECLARE_METATYPE(DatabaseFault)

namespace {

bool longForm() {
    return qEnvironmentVariableIntValue("RVX_CRASH_LONG") > 0;
}

const QStringList seams = {
    QStringLiteral("before-post"),   QStringLiteral("after-post"),     QStringLiteral("after-lookup"),
    QStringLiteral("after-journal"), QStringLiteral("after-commit"),   QStringLiteral("after-ack"),
    QStringLiteral("after-backup"),  QStringLiteral("after-progress"),
};

QByteArray orderRecord(int id) {
    const QByteArray n = QByteArray::number(id);
    return "<order_exchange>\r\n<sender>RVX</sender>\r\n<receiver>DRAVEL01</receiver>\r\n<orderId>" + n +
           "</orderId>\r\n<transport_order>\r\n<orderId>" + n +
           "</orderId>\r\n<order_line_number>1</order_line_number>\r\n<PassengerName>Reiziger " + n +
           "</PassengerName>\r\n<TariffDistance>12400</TariffDistance>\r\n<order_status>\r\n<code>normal</"
           "code>"
           "\r\n</order_status>\r\n</"
           "transport_order>\r\n<pickup_task>\r\n<preferred_instant>2026-12-14T09:30:00"
           "</preferred_instant>\r\n<street_name>Stationsplein</street_name>\r\n<zipcode>3511CE</zipcode>\r\n"
           "<city>Utrecht</city>\r\n</pickup_task>\r\n<delivery_task>\r\n<street_name>Heidelberglaan</"
           "street_name>"
           "\r\n<zipcode>3584CX</zipcode>\r\n<city>Utrecht</city>\r\n</delivery_task>\r\n</"
           "order_exchange>\r\n";
}

// Files of one to five orders each, so that kills fall inside files as well as between them.
QList<int> dropOrders(const QString &inbox, int orders) {
    QList<int> ids;
    int id = 7000000;
    int file = 0;
    while (ids.size() < orders) {
        const int size = qMin(1 + file % 5, orders - int(ids.size()));
        QByteArray content =
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<exchanges version=\"3.0\">\r\n";
        for (int i = 0; i < size; ++i) {
            content += orderRecord(++id);
            ids.append(id);
        }
        content += "</exchanges>\r\n";
        QFile out(QStringLiteral("%1/order%2.xml").arg(inbox).arg(file++, 5, 10, QLatin1Char('0')));
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            qFatal("cannot write an order file");
    }
    return ids;
}

// One program folder: the executable copied in, and DravelRVX.xml written by the program's own settings
// file with processing on.
class ProgramFolder {
public:
    ProgramFolder(const QString &folder, const Settings &settings)
        : folder_(folder) {
        QDir().mkpath(folder);
        program_ = folder + QStringLiteral("/DravelRVX");
        if (!QFile::copy(QStringLiteral(RVX_PROGRAM), program_))
            qFatal("cannot copy the program");
        writeSettings(settings);
    }

    void writeSettings(const Settings &settings) const {
        SettingsFile file(folder_ + QStringLiteral("/DravelRVX.xml"));
        file.LoadSettingsFile();
        Settings defaults;
        WindowPlacement placement;
        file.RestoreSettings(defaults, placement);
        file.SaveSettings(settings, placement);
        file.FlushSettingsFile();
    }

    // Starts the bridge; `crashAt` ("after-post:3") arms the crash seam.
    void start(QProcess &process, const QString &crashAt = QString()) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("RVX_TEST_SCAN_INTERVAL_MS"), QStringLiteral("50"));
        environment.remove(QStringLiteral("RVX_TEST_CRASH_AT"));
        if (!crashAt.isEmpty())
            environment.insert(QStringLiteral("RVX_TEST_CRASH_AT"), crashAt);
        process.setProcessEnvironment(environment);
        process.setProgram(program_);
        process.setWorkingDirectory(folder_);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted())
            qFatal("the bridge did not start");
    }

    bool holdsClaims() const {
        // The progress journal is there while a claim is open.
        return !QDir(folder_ + QStringLiteral("/RVX/VOORTGANG")).entryList(QDir::Files).isEmpty();
    }
    // The claimed files its journal names that still lie in the inbox.
    QStringList claimedFilesLeft() const {
        QFile journal(folder_ + QStringLiteral("/RVX/VOORTGANG/voortgang.jsonl"));
        if (!journal.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression claimed(QStringLiteral("\"claimedPath\":\"([^\"]+)\""));
        QStringList left;
        for (auto it = claimed.globalMatch(QString::fromUtf8(journal.readAll())); it.hasNext();) {
            const QString path = it.next().captured(1);
            if (QFileInfo::exists(path) && !left.contains(path))
                left.append(path);
        }
        return left;
    }
    // Adds an entry of the settings file that the bridge reads but never writes.
    void addSettingsEntry(const QByteArray &name, const QByteArray &value) const {
        QFile file(folder_ + QStringLiteral("/DravelRVX.xml"));
        if (!file.open(QIODevice::ReadWrite))
            qFatal("cannot open the settings file");
        QByteArray content = file.readAll();
        const QByteArray entry = "<" + name + ">" + value + "</" + name + "></Hoofdscherm>";
        content.replace("</Hoofdscherm>", entry);
        if (!file.resize(0) || file.write(content) != content.size())
            qFatal("cannot write the settings file");
    }
    // What the activity log said: the dumps the bridge writes when it stops, and its log files.
    QString logDumps() const {
        QString all;
        const QStringList folders{folder_ + QStringLiteral("/RVX"), folder_ + QStringLiteral("/RVX/LOGS")};
        for (const QString &folder : folders) {
            const QDir dir(folder);
            for (const QString &name :
                 dir.entryList({QStringLiteral("*.TXT"), QStringLiteral("*.LOG")}, QDir::Files)) {
                QFile dump(dir.filePath(name));
                if (dump.open(QIODevice::ReadOnly))
                    all += QString::fromLatin1(dump.readAll());
            }
        }
        return all;
    }
    const QString &path() const { return folder_; }

private:
    QString folder_;
    QString program_;
};

class Scenario {
public:
    // `logFiles`: the bridges keep the log in files, so that lines rotated out of a long log can be read.
    Scenario(const TestFolder &folder, TestDatabase::Kind kind, bool backups, int bridges,
             bool logFiles = false)
        : inbox_(folder.mkdir(QStringLiteral("inbox")))
        , outbox_(folder.mkdir(QStringLiteral("outbox"))) {
        settings_.setFlag(Setting::RVX_Controle, true);
        settings_.setFlag(Setting::RVXLogboek, logFiles);
        settings_.setFlag(Setting::RVXBackup, backups);
        settings_.setText(Setting::xRVXInkomend, inbox_);
        settings_.setText(Setting::xRVXUitgaand, outbox_);
        settings_.setText(Setting::RVX_Vervoerder, QStringLiteral("DRAVEL01"));
        database_ = std::make_unique<TestDatabase>(kind, folder.path(), settings_);
        for (int i = 0; i < bridges; ++i)
            programs_.append(
                std::make_shared<ProgramFolder>(folder.path(QStringLiteral("bridge%1").arg(i)), settings_));
    }

    QString problem() const { return database_->problem(); }

    // The bridges reach the PostgreSQL test server through a proxy on `port`.
    void reachDatabaseThrough(quint16 port) {
        static const QRegularExpression serverPort(QStringLiteral("Port=\\d+"));
        settings_.setText(
            Setting::xLoginServer,
            settings_.text(Setting::xLoginServer).replace(serverPort, QStringLiteral("Port=%1").arg(port)));
        for (const auto &program : programs_)
            program->writeSettings(settings_);
    }
    const QString &inbox() const { return inbox_; }
    ProgramFolder &program(int i) { return *programs_[i]; }
    TestDatabase &database() { return *database_; }

    // Nothing left in the inbox and no bridge holding a claim.
    bool idle() const {
        if (!QDir(inbox_).entryList(QDir::Files | QDir::Hidden).isEmpty())
            return false;
        for (const auto &program : programs_) {
            if (program->holdsClaims())
                return false;
        }
        return true;
    }

    // Runs the first bridge until the seam kills it, or until it has nothing left to do.
    bool runUntilSeam(const QString &crashAt) {
        QProcess bridge;
        program(0).start(bridge, crashAt);
        QElapsedTimer idleFor;
        while (!bridge.waitForFinished(50)) {
            if (!idle())
                idleFor.invalidate();
            else if (!idleFor.isValid())
                idleFor.start();
            else if (idleFor.elapsed() > 1000) {
                bridge.kill();
                bridge.waitForFinished();
                return false;
            }
        }
        return bridge.exitStatus() == QProcess::CrashExit;
    }

    void killAfter(int ms) {
        QProcess bridge;
        program(0).start(bridge);
        QTest::qWait(ms);
        bridge.kill();
        bridge.waitForFinished();
    }

    // No order file and no claimed file left in the inbox: every claim was finished and let go.
    bool inboxEmpty() const { return QDir(inbox_).entryList(QDir::Files | QDir::Hidden).isEmpty(); }

    // Runs every bridge at once until all work is done; false when that takes too long. `meanwhile`
    // runs every tenth of a second while they work.
    bool finish(int bridges, int timeoutMs, const std::function<void()> &meanwhile = {}) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (int i = 0; i < bridges; ++i) {
            running.push_back(std::make_unique<QProcess>());
            program(i).start(*running.back());
        }
        QElapsedTimer timer;
        timer.start();
        while (!idle() && timer.elapsed() < timeoutMs) {
            QTest::qWait(100);
            if (meanwhile)
                meanwhile();
        }
        const bool done = idle();
        for (auto &bridge : running) {
            bridge->terminate();
            if (!bridge->waitForFinished(20000))
                bridge->kill();
        }
        return done;
    }

    // Every order: one ride, one journal row on that very ride, one acknowledgement "1" in the outbox
    // (and one backup copy when backups are on).
    void verifyEveryOrderOnce(const QList<int> &ids, bool backups) {
        const qlonglong n = ids.size();
        QCOMPARE(database_->scalar(QStringLiteral("select count(*) from planning")).toLongLong(), n);
        QCOMPARE(
            database_->scalar(QStringLiteral("select count(distinct pla_extern) from planning")).toLongLong(),
            n);
        QCOMPARE(database_->scalar(QStringLiteral("select count(*) from TRANSACTIES")).toLongLong(), n);
        QCOMPARE(database_
                     ->scalar(QStringLiteral(
                         "select count(*) from TRANSACTIES t join planning p on "
                         "p.pla_id = t.tra_rit and cast(p.pla_extern as varchar(20)) = t.tra_opmerking"))
                     .toLongLong(),
                 n);
        QCOMPARE(answeredIds(outbox_), ids);
        if (backups)
            QCOMPARE(answeredIds(program(0).path() + QStringLiteral("/RVX/BACKUPS/UIT"), true), ids);
        QCOMPARE(QDir(inbox_).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

private:
    // The order ids answered "1" in the folder, sorted; with `everyBridge`, in all bridges' folders.
    QList<int> answeredIds(const QString &folder, bool everyBridge = false) {
        QStringList folders{folder};
        if (everyBridge) {
            folders.clear();
            for (const auto &program : programs_)
                folders.append(program->path() + QStringLiteral("/RVX/BACKUPS/UIT"));
        }
        static const QRegularExpression answer(QStringLiteral("<orderId>(\\d+)</orderId>\r\n.*"
                                                              "<TaskEventKindCode>1</TaskEventKindCode>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        QList<int> ids;
        for (const QString &f : folders) {
            for (const QString &name :
                 QDir(f).entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden)) {
                QFile file(f + u'/' + name);
                if (!file.open(QIODevice::ReadOnly))
                    return {};
                const auto match = answer.match(QString::fromLatin1(file.readAll()));
                ids.append(match.hasMatch() ? match.captured(1).toInt() : -1);
            }
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    QString inbox_;
    QString outbox_;
    Settings settings_;
    std::unique_ptr<TestDatabase> database_;
    QList<std::shared_ptr<ProgramFolder>> programs_;
};

void addRows() {
    QTest::addColumn<TestDatabase::Kind>("kind");
    QTest::addColumn<bool>("backups");
    for (const bool backups : {true, false}) {
        QTest::addRow("SQLite, backups %s", backups ? "on" : "off") << TestDatabase::Kind::Sqlite << backups;
        QTest::addRow("PostgreSQL, backups %s", backups ? "on" : "off")
            << TestDatabase::Kind::Postgres << backups;
    }
}

quint16 postgresServerPort() {
    static const QRegularExpression port(QStringLiteral("Port=(\\d+)"));
    return quint16(port.match(qEnvironmentVariable("RVX_PG_ODBC")).captured(1).toUInt());
}

const QByteArray journalInsert = QByteArrayLiteral("INSERT INTO TRANSACTIES");

// Another program takes the database's write lock again and again, for 0.3 to 0.6 s each time.
class WriteLockRhythm {
public:
    explicit WriteLockRhythm(TestDatabase &database)
        : database_(database) {}
    ~WriteLockRhythm() { letGo(); }

    void tick() {
        if (since_.isValid() && since_.elapsed() < span_)
            return;
        if (held_)
            letGo();
        else
            held_ = database_.holdWriteLock();
        span_ = held_ ? QRandomGenerator::global()->bounded(300, 601)
                      : QRandomGenerator::global()->bounded(100, 301);
        since_.start();
        if (held_)
            ++holds;
    }
    void letGo() {
        if (std::exchange(held_, false))
            database_.releaseWriteLock();
    }

    int holds = 0;

private:
    TestDatabase &database_;
    QElapsedTimer since_;
    qint64 span_ = 0;
    bool held_ = false;
};

// The server stops answering in the middle of the journal insert, and the bridge is told to stop: it
// ends within its stop deadline, as a kill would, and says so. Then the server wakes up.
void stopWhileTheServerIsFrozen(Scenario &scenario, TcpProxy &proxy) {
    proxy.arm(journalInsert, TcpProxy::Action::Stall, 5);
    QProcess bridge;
    scenario.program(0).start(bridge);
    QByteArray out;
    const auto output = [&] {
        return out += bridge.readAllStandardOutput();
    };
    QTRY_VERIFY_WITH_TIMEOUT(proxy.triggered(), 60000);
    // The statement in flight is named once it has waited twice its time-out.
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(" - Let op: de database geeft al 10 seconden geen antwoord"),
                             30000);
    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(bridge.processId()), SIGTERM);
    QVERIFY(bridge.waitForFinished(20000));
    qInfo("ended %lld ms after SIGTERM", qlonglong(stopping.elapsed()));
    QCOMPARE(bridge.exitStatus(), QProcess::CrashExit);
    QVERIFY2(
        output().contains(" - ERR: De koppeling is na het stopsignaal niet binnen 8 seconden gestopt (de "
                          "database antwoordt niet)"),
        out.right(2000).constData());
    proxy.resume();
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT

private slots:
    void killedAtEveryStepAndAtRandom_data() { addRows(); }
    void killedAtEveryStepAndAtRandom();
    void bridgesSharingAnInbox_data() { addRows(); }
    void bridgesSharingAnInbox();
    void databaseFaultsWhileBooking_data();
    void databaseFaultsWhileBooking();
    void silentBridgesAreTakenOver_data() { addRows(); }
    void silentBridgesAreTakenOver();

private:
    void takeOverRound(TestDatabase::Kind kind, bool backups, int round);
};

void TestCrash::killedAtEveryStepAndAtRandom() {
    QFETCH(TestDatabase::Kind, kind);
    QFETCH(bool, backups);
    if (kind == TestDatabase::Kind::Postgres && !TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    TestFolder folder;
    Scenario scenario(folder, kind, backups, 1);
    QVERIFY2(scenario.problem().isEmpty(), qPrintable(scenario.problem()));
    // Enough for several batches of answers, so that every step is met with work left after it.
    const int orders = longForm() ? 4000 : 200;
    const int randomKills = longForm() ? 50 : 4;
    const QList<int> ids = dropOrders(scenario.inbox(), orders);

    QStringList missed;
    for (const QString &seam : seams) {
        if (seam == QStringLiteral("after-backup") && !backups)
            continue;
        // Rides commit in groups only on an SQLite file; a server commits each booking on its own.
        if (seam == QStringLiteral("after-commit") && kind != TestDatabase::Kind::Sqlite)
            continue;
        if (!scenario.runUntilSeam(seam + QStringLiteral(":2")))
            missed.append(seam);
    }
    // Every step a booking passes through was reached, with work left after it.
    QCOMPARE(missed.join(u','), QString());

    int kills = 0;
    QElapsedTimer timer;
    timer.start();
    for (; kills < randomKills && !scenario.idle(); ++kills)
        scenario.killAfter(QRandomGenerator::global()->bounded(150, longForm() ? 600 : 700));
    QVERIFY(scenario.finish(1, longForm() ? 600000 : 30000));
    if (longForm())
        qInfo("%d orders, %lld seam kills, %d random kills, %lld ms", orders,
              qlonglong(seams.size() - (backups ? 0 : 1) - (kind == TestDatabase::Kind::Sqlite ? 0 : 1)),
              kills, timer.elapsed());
    scenario.verifyEveryOrderOnce(ids, backups);
}

void TestCrash::bridgesSharingAnInbox() {
    QFETCH(TestDatabase::Kind, kind);
    QFETCH(bool, backups);
    if (kind == TestDatabase::Kind::Postgres && !TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    if (!backups && !longForm())
        QSKIP("the short form shares an inbox with backups on only");
    TestFolder folder;
    const int bridges = longForm() ? 3 : 2;
    Scenario scenario(folder, kind, backups, bridges);
    QVERIFY2(scenario.problem().isEmpty(), qPrintable(scenario.problem()));
    const QList<int> ids = dropOrders(scenario.inbox(), longForm() ? 1000 : 60);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(scenario.finish(bridges, longForm() ? 600000 : 30000));
    if (longForm())
        qInfo("%d bridges, %lld orders, %lld ms", bridges, qlonglong(ids.size()), timer.elapsed());
    scenario.verifyEveryOrderOnce(ids, backups);
}

void TestCrash::databaseFaultsWhileBooking_data() {
    QTest::addColumn<DatabaseFault>("fault");
    QTest::newRow("PostgreSQL, link cut before the journal insert reaches the server")
        << DatabaseFault::LinkCutBeforeTheJournalInsert;
    QTest::newRow("PostgreSQL, link cut once the server has stored the journal row")
        << DatabaseFault::LinkCutAtTheJournalInsertsAnswer;
    QTest::newRow("PostgreSQL, server frozen at the journal insert, then a stop signal")
        << DatabaseFault::ServerFrozenAtTheJournalInsert;
    QTest::newRow("PostgreSQL, server frozen 12 s at the journal insert, then awake")
        << DatabaseFault::ServerFrozenAWhile;
    QTest::newRow("SQLite, another program holds the write lock 0.3-0.6 s at a time")
        << DatabaseFault::WriteLockHeldByAnotherProgram;
}

// Every order still ends with one ride, its journal row and one answer "1".
void TestCrash::databaseFaultsWhileBooking() {
    QFETCH(DatabaseFault, fault);
    const bool sqlite = fault == DatabaseFault::WriteLockHeldByAnotherProgram;
    if (!sqlite && !TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    TestFolder folder;
    Scenario scenario(folder, sqlite ? TestDatabase::Kind::Sqlite : TestDatabase::Kind::Postgres, true, 1);
    QVERIFY2(scenario.problem().isEmpty(), qPrintable(scenario.problem()));
    const QList<int> ids = dropOrders(scenario.inbox(), longForm() ? 1000 : 60);
    const int timeoutMs = longForm() ? 900000 : 60000;

    if (sqlite) {
        WriteLockRhythm rhythm(scenario.database());
        QVERIFY(scenario.finish(1, timeoutMs, [&] { rhythm.tick(); }));
        rhythm.letGo();
        QVERIFY(rhythm.holds > 0);
        if (longForm())
            qInfo("%lld orders, the lock taken %d times", qlonglong(ids.size()), rhythm.holds);
        scenario.verifyEveryOrderOnce(ids, true);
        return;
    }
    TcpProxy proxy(postgresServerPort());
    scenario.reachDatabaseThrough(proxy.port());
    if (fault == DatabaseFault::ServerFrozenAtTheJournalInsert) {
        for (int round = 0; round < (longForm() ? 5 : 1); ++round)
            stopWhileTheServerIsFrozen(scenario, proxy);
        QVERIFY(scenario.finish(1, timeoutMs));
        scenario.verifyEveryOrderOnce(ids, true);
        return;
    }
    if (fault == DatabaseFault::ServerFrozenAWhile) {
        // Longer than a statement's time-out: nothing fires while the server is frozen, and the bridge
        // goes on where it was once it wakes.
        QElapsedTimer frozen;
        proxy.arm(journalInsert, TcpProxy::Action::Stall, 5);
        QVERIFY(scenario.finish(1, timeoutMs, [&] {
            if (proxy.triggered() && !frozen.isValid())
                frozen.start();
            if (frozen.isValid() && frozen.elapsed() > 12000)
                proxy.resume();
        }));
        QVERIFY(frozen.isValid());
        scenario.verifyEveryOrderOnce(ids, true);
        return;
    }
    const auto action = fault == DatabaseFault::LinkCutBeforeTheJournalInsert
                            ? TcpProxy::Action::CutBeforeForwarding
                            : TcpProxy::Action::CutAtTheAnswer;
    // A cut every seventh journal insert while there is work.
    int cuts = 0;
    proxy.arm(journalInsert, action, 7);
    QVERIFY(scenario.finish(1, timeoutMs, [&] {
        if (proxy.triggered()) {
            ++cuts;
            proxy.arm(journalInsert, action, 7);
        }
    }));
    QVERIFY(cuts > 0);
    if (longForm())
        qInfo("%lld orders, %d links cut", qlonglong(ids.size()), cuts);
    scenario.verifyEveryOrderOnce(ids, true);
}

namespace {

bool waitFor(const std::function<bool()> &condition, int timeoutMs, int stepMs = 20) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(stepMs);
    }
    return true;
}

} // namespace

// Bridge 0 kills itself in the middle of a file and is never started again; bridge 1 is paused (SIGSTOP)
// while it holds claimed files, until bridge 2 has found both silent and taken their files over, and is
// then resumed (SIGCONT). Bridge 2 finishes every file; bridge 1 takes no step for the files it lost.
void TestCrash::silentBridgesAreTakenOver() {
    QFETCH(TestDatabase::Kind, kind);
    QFETCH(bool, backups);
    if (kind == TestDatabase::Kind::Postgres && !TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    if (!backups && !longForm())
        QSKIP("the short form takes over with backups on only");
    // The long form varies where bridge 0 dies and when bridge 1 is stopped.
    const int rounds = longForm() ? 5 : 1;
    for (int round = 0; round < rounds; ++round) {
        takeOverRound(kind, backups, round);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestCrash::takeOverRound(TestDatabase::Kind kind, bool backups, int round) {
    TestFolder folder;
    Scenario scenario(folder, kind, backups, 3, true);
    QVERIFY2(scenario.problem().isEmpty(), qPrintable(scenario.problem()));
    // Short, so that the test need not wait minutes; the bridge never waits less than three scans.
    const int limitSeconds = 2;
    for (int i = 0; i < 3; ++i)
        scenario.program(i).addSettingsEntry("RVXOvernameSeconden_Text", QByteArray::number(limitSeconds));
    const QList<int> ids = dropOrders(scenario.inbox(), longForm() ? 2000 : 150);
    QRandomGenerator *random = QRandomGenerator::global();
    QElapsedTimer timer;
    timer.start();

    QProcess killed;
    const int killedAtPost = longForm() ? random->bounded(20, 600) : 20;
    scenario.program(0).start(killed, QStringLiteral("after-post:%1").arg(killedAtPost));
    QVERIFY(killed.waitForFinished(60000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    QVERIFY2(!scenario.program(0).claimedFilesLeft().isEmpty(), "bridge 0 died holding no claimed file");

    QProcess paused;
    scenario.program(1).start(paused);
    QVERIFY(waitFor([&] { return !scenario.program(1).claimedFilesLeft().isEmpty(); }, 60000, 5));
    if (longForm())
        QTest::qWait(random->bounded(0, 300));
    ::kill(pid_t(paused.processId()), SIGSTOP);
    const QStringList lostByBridge1 = scenario.program(1).claimedFilesLeft();
    QVERIFY(!lostByBridge1.isEmpty());
    const qint64 pausedAt = timer.elapsed();

    // The taker itself is killed once, right after its second rename of another bridge's file, and
    // started again: it adopts what it had taken.
    QProcess taker;
    scenario.program(2).start(taker, QStringLiteral("after-takeover:2"));
    QVERIFY(taker.waitForFinished(60000));
    QCOMPARE(taker.exitStatus(), QProcess::CrashExit);
    scenario.program(2).start(taker);
    // Bridge 2 takes both bridges' files over once their signs have stood still past the limit.
    const bool takenOver = waitFor(
        [&] {
            return scenario.program(0).claimedFilesLeft().isEmpty() &&
                   scenario.program(1).claimedFilesLeft().isEmpty();
        },
        longForm() ? 600000 : 60000);
    const qint64 takenAt = timer.elapsed();
    ::kill(pid_t(paused.processId()), SIGCONT);
    QVERIFY(takenOver);
    const bool finished = waitFor([&] { return scenario.inboxEmpty(); }, longForm() ? 600000 : 60000);
    for (QProcess *bridge : {&paused, &taker}) {
        bridge->terminate();
        if (!bridge->waitForFinished(20000))
            bridge->kill();
    }
    QVERIFY(finished);
    if (longForm())
        qInfo("round %d: %lld orders, bridge 0 killed at its ride %d, %lld files lost by the paused "
              "bridge, "
              "paused %lld ms until taken over, %lld ms in all",
              round + 1, qlonglong(ids.size()), killedAtPost, qlonglong(lostByBridge1.size()),
              takenAt - pausedAt, timer.elapsed());
    scenario.verifyEveryOrderOnce(ids, backups);
    QVERIFY2(scenario.program(2).logDumps().contains(QStringLiteral("bestanden geclaimd door koppeling")),
             "bridge 2 did not report the files it took over");
    QVERIFY2(scenario.program(1).logDumps().contains(QStringLiteral("door een andere koppeling overgenomen")),
             "bridge 1 did not say that it lost its files");
}

QTEST_GUILESS_MAIN(TestCrash)
#include "test_crash.moc"
