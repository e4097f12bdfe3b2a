// What reaches the service program from outside while it books, on the real executable: a sender that
// writes its file in rounds, a power cut's empty lock file, a program folder copied with its progress
// journal to set up a second bridge, and a journal line that points outside the inbox. Each must leave
// every order booked and answered once, and nothing outside the inbox touched.
#include "bookingfolder.h"
#include "testfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

namespace {

// The service program on a working folder, scanning every 50 ms so that a file has many chances to be
// taken too early; its log (standard output) is kept.
class Bridge {
public:
    explicit Bridge(const QString &folder, const QString &crashAt = QString()) {
        QProcessEnvironment environment = withoutDisplay();
        environment.insert(QStringLiteral("RVX_TEST_SCAN_INTERVAL_MS"), QStringLiteral("50"));
        if (!crashAt.isEmpty())
            environment.insert(QStringLiteral("RVX_TEST_CRASH_AT"), crashAt);
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(RVX_SERVICE_PROGRAM), {QStringLiteral("--folder"), folder});
        if (!process_.waitForStarted())
            qFatal("the service program did not start");
    }
    ~Bridge() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Stops it as systemd does; true when it ended by itself with exit code 0.
    bool stop() {
        ::kill(pid_t(process_.processId()), SIGTERM);
        return process_.waitForFinished(20000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    bool crashed() { return process_.waitForFinished(30000) && process_.exitStatus() == QProcess::CrashExit; }
    QString log() {
        log_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
        return log_;
    }

private:
    QProcess process_;
    QString log_;
};

// Rows of the folder's embedded database: one query, one number.
qlonglong count(const QString &folder, const QString &sql) {
    const QString name = QStringLiteral("faults-%1").arg(qHash(folder + sql));
    qlonglong n = -1;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(folder + QStringLiteral("/rvx.db"));
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(database);
        if (database.open() && query.exec(sql) && query.next())
            n = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

// The order 4711 was booked once, with its journal row, and answered once.
void verifyBookedOnce(const QString &folder) {
    QCOMPARE(count(folder, QStringLiteral("select count(*) from planning")), 1);
    QCOMPARE(count(folder, QStringLiteral("select count(*) from TRANSACTIES")), 1);
    const QStringList answers = acknowledgements(folder);
    QCOMPARE(answers.size(), 1);
    QVERIFY2(answers.first().startsWith(u"Vorta_1_4711_"), qPrintable(answers.first()));
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void appendRound(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A booking folder whose database path names the first folder's database, as a copy of that folder's
// settings would if the database were not beside the program.
void shareDatabaseOf(const QString &owner, const QString &folder) {
    const QString settingsPath = folder + QStringLiteral("/DravelRVX.xml");
    QByteArray settings = readAll(settingsPath);
    settings.replace("sqlite:rvx.db", QByteArray("sqlite:" + QFile::encodeName(owner) + "/rvx.db"));
    QFile file(settingsPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
        qFatal("cannot write %s", qPrintable(settingsPath));
}

// The claim a bridge holds after it was killed right after storing the ride of order 4711.
void crashAfterTheRide(const QString &folder) {
    Bridge bridge(folder, QStringLiteral("after-post:1"));
    QVERIFY(bridge.crashed());
    QVERIFY(!QDir(folder + QStringLiteral("/RVX/VOORTGANG")).entryList(QDir::Files).isEmpty());
}

} // namespace

class TestInboxFaults : public QObject {
    Q_OBJECT

private slots:
    void fileWrittenInRoundsIsTakenWhole();
    void copiedProgramFolderBooksNothingTwice();
    void journalLineOutsideTheInboxIsRefused();
};

// The sender opens, appends and closes three times, a second apart; a power cut had left the lock file
// empty. The file is taken once its text is whole, and the empty lock holds nobody back.
void TestInboxFaults::fileWrittenInRoundsIsTakenWhole() {
    TestFolder work;
    prepareBookingFolder(work.path());
    const QByteArray order = readAll(work.path(QStringLiteral("inbox/order.xml")));
    QVERIFY(QFile::remove(work.path(QStringLiteral("inbox/order.xml"))));
    work.write(QStringLiteral("RVX/DravelRVX.lock"), QByteArray());

    Bridge bridge(work.path());
    const QString file = work.path(QStringLiteral("inbox/rounds.xml"));
    const qsizetype third = order.size() / 3;
    appendRound(file, order.left(third));
    QTest::qWait(1000);
    appendRound(file, order.mid(third, third));
    QTest::qWait(1000);
    QVERIFY2(acknowledgements(work.path()).isEmpty(), "taken before it was whole");
    appendRound(file, order.mid(2 * third));
    QTRY_VERIFY_WITH_TIMEOUT(!acknowledgements(work.path()).isEmpty(), 20000);
    QVERIFY(bridge.stop());
    verifyBookedOnce(work.path());
    QVERIFY2(!bridge.log().contains(u"Ongeldig pakket"), qPrintable(bridge.log()));
}

// A second bridge set up by copying the first one's program folder, claims and all, onto the same inbox
// and database: the copy does not resume the other's claim; the first one, back, finishes it once.
void TestInboxFaults::copiedProgramFolderBooksNothingTwice() {
    TestFolder scratch;
    const QString first = scratch.mkdir(QStringLiteral("first"));
    prepareBookingFolder(first);
    shareDatabaseOf(first, first);
    crashAfterTheRide(first);
    if (QTest::currentTestFailed())
        return;

    const QString copy = scratch.path(QStringLiteral("copy"));
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), first, copy});
    QVERIFY(cp.waitForFinished() && cp.exitCode() == 0);
    QVERIFY(QFile::remove(copy + QStringLiteral("/rvx.db")));

    {
        Bridge copied(copy);
        QTRY_VERIFY_WITH_TIMEOUT(copied.log().contains(u"hoort bij de koppeling in"), 20000);
        QTest::qWait(1000); // scans that must not touch the other bridge's claim
        QVERIFY(copied.stop());
        QVERIFY2(copied.log().contains(u".vreemd"), qPrintable(copied.log()));
    }
    QCOMPARE(count(first, QStringLiteral("select count(*) from TRANSACTIES")), 0);
    QVERIFY(acknowledgements(first).isEmpty());

    Bridge owner(first);
    QTRY_VERIFY_WITH_TIMEOUT(!acknowledgements(first).isEmpty(), 20000);
    QVERIFY(owner.stop());
    verifyBookedOnce(first);
}

// A journal line edited to name a file elsewhere: that file is neither booked nor removed.
void TestInboxFaults::journalLineOutsideTheInboxIsRefused() {
    TestFolder scratch;
    const QString work = scratch.mkdir(QStringLiteral("work"));
    prepareBookingFolder(work);
    crashAfterTheRide(work);
    if (QTest::currentTestFailed())
        return;
    const QString outside = scratch.mkdir(QStringLiteral("elsewhere"));
    const QString journalPath = work + QStringLiteral("/RVX/VOORTGANG/") +
                                QDir(work + QStringLiteral("/RVX/VOORTGANG")).entryList(QDir::Files).first();
    QByteArray journal = readAll(journalPath);
    const QByteArray inbox = QFile::encodeName(work + QStringLiteral("/inbox"));
    QVERIFY(journal.contains(inbox));
    journal.replace(inbox, QFile::encodeName(outside));
    // Whatever name the claim gave the file, a file of that name lies outside now.
    const QStringList claimed = QDir(work + QStringLiteral("/inbox")).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(claimed.size(), 1);
    const QByteArray order = readAll(work + QStringLiteral("/inbox/") + claimed.first());
    for (const QString &name : {claimed.first(), QStringLiteral("order.xml")})
        scratch.write(QStringLiteral("elsewhere/") + name, order);
    QFile rewritten(journalPath);
    QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(rewritten.write(journal), journal.size());
    rewritten.close();

    Bridge bridge(work);
    QTRY_VERIFY_WITH_TIMEOUT(bridge.log().contains(u"wijst buiten de inkomende map"), 20000);
    QVERIFY(bridge.stop());
    for (const QString &name : {claimed.first(), QStringLiteral("order.xml")})
        QCOMPARE(readAll(outside + u'/' + name), order);
    QCOMPARE(count(work, QStringLiteral("select count(*) from TRANSACTIES")), 0);
    QVERIFY(acknowledgements(work).isEmpty());
}

QTEST_GUILESS_MAIN(TestInboxFaults)
#include "test_inboxfaults.moc"
