/*
 * Tests AdoConnection against SQLite files, an ODBC source, a SQL Server address where nothing
 * listens, and PostgreSQL servers. They cover when the connection text is built, how a new SQLite
 * file is made and set up, and what happens when the file is in write-ahead mode elsewhere or is
 * deleted, replaced or renamed under an open connection. They also cover failed connects, ODBC
 * passwords with special characters, server restarts and statement time-outs. Most tests use a
 * Standalone, which is a temporary folder with its own Settings, ProgramFolders and AdoConnection;
 * bookRide replays one booking, and errorOf and thrownPassing turn an expected exception into a
 * value to check.
 */
#include "core/database/adoconnection.h"
#include "core/database/databasefault.h"
#include "core/database/lookupquery.h"
#include "core/database/ridequery.h"
#include "core/database/sqlitefile.h"
#include "core/database/statementwatch.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"
#include "testdatabase.h"
#include "testfolder.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <tuple>

namespace {

// Returns the message of the RvxError the action throws, or an empty string if it throws none;
// exceptions of other types are not caught.
QString errorOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const RvxError &error) {
        return error.message();
    }
    return {};
}

// Whether the action ends in a fault the record waits for.
bool thrownPassing(const std::function<void()> &action) {
    // The PassingDatabaseFault handler comes before the RvxError one, so it is matched first; any
    // other RvxError gives false instead of escaping.
    try {
        action();
    } catch (const PassingDatabaseFault &) {
        return true;
    } catch (const RvxError &) {
    }
    return false;
}

// The steps of one booking on the database side; throws RvxError.
void bookRide(RideQuery &rit, LookupQuery &lookup, const QString &key) {
    // Closed first so the same RideQuery can serve every booking; the WHERE 1=0 query returns no
    // rows but gives append the table's columns.
    rit.close();
    rit.setSql(QStringLiteral("SELECT * FROM PLANNING WHERE 1=0"));
    rit.open();
    rit.append();
    rit.setText(u"pla_temp", key);
    rit.post();
    // Reads back the row just posted, with the key bound as a parameter; callers check
    // recordCount() afterwards.
    lookup.setSql(QStringLiteral("select * from planning where pla_temp=?"));
    lookup.open({key});
}

// A PostgreSQL server of the test's own, so that restarting it disturbs no other test program.
class OwnPostgres {
public:
    OwnPostgres() {
        // The process id keeps this data folder apart from other runs of the test.
        folder_ = QStringLiteral("/tmp/rvx-pg-reconnect-%1").arg(QCoreApplication::applicationPid());
        // Starting here and stopping in the destructor ties the server's life to the test's scope;
        // started() reports whether the start worked.
        started_ = run(QStringLiteral("start"));
    }
    ~OwnPostgres() { run(QStringLiteral("stop")); }

    bool started() const { return started_; }
    bool restart() { return run(QStringLiteral("restart")); }
    // The first line of a file the script left in the server's folder ("port", "password").
    QString fileValue(const QString &name) const {
        QFile file(folder_ + QLatin1Char('/') + name);
        // Empty when the file cannot be opened.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed() : QString();
    }
    QString odbcString() const {
        // The port is read from the file the script wrote, so this must be called after start.
        return QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;UseServerSidePrepare=0;")
            .arg(fileValue(QStringLiteral("port")));
    }

private:
    bool run(const QString &command) {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral(RVX_SCRIPTS_DIR "/postgres.sh"), {command, folder_});
        // True only if the script finishes within 90 seconds, exits normally and returns code 0.
        return script.waitForFinished(90000) && script.exitStatus() == QProcess::NormalExit &&
               script.exitCode() == 0;
    }

    QString folder_;
    bool started_ = false;
};

// A connection of its own to the server setting given, in a folder of its own.
struct Standalone {
    // Members are built in declaration order, so folder exists before folders uses its path and
    // settings exists before ado takes it; the server is set only afterwards, since the connection
    // text is built at connect.
    explicit Standalone(const QString &server)
        : folders(folder.path())
        , ado(settings, folders) {
        settings.setText(Setting::xLoginServer, server);
    }

    TestFolder folder;
    Settings settings;
    ProgramFolders folders;
    AdoConnection ado;
};

} // namespace

class TestAdoConnection : public QObject {
    Q_OBJECT

private slots:
    void connectionTextIsBuiltAtEveryConnect();
    void newSqliteFileGetsTheSchemaAndASyncedJournal();
    void fileInWriteAheadModeIsTurnedBackOnceLetGo();
    void bookingsFollowTheConfiguredSqliteFile_data();
    void bookingsFollowTheConfiguredSqliteFile();
    void oldFileStillReadElsewhereDoesNotHoldTheBookingsBack();
    void failedConnectStaysClosedAndTriesAgain();
    void odbcValuesWithSemicolonsAndBracesLogIn();
    void sqlServerWithNothingListeningFailsCleanly();
    void bookingsGoOnAfterTheServerRestarted();
    void statementThatOutrunsItsTimeOutWaits();
};

void TestAdoConnection::connectionTextIsBuiltAtEveryConnect() {
    Standalone s(QStringLiteral("sqlite:eerste.db"));
    auto &[folder, settings, folders, ado] = s;
    settings.setText(Setting::xLoginDatabase, QStringLiteral("Vorta"));
    // The blank before "sa" and the ";" and "}" in the password check that values are copied into
    // the text unchanged.
    settings.setText(Setting::xLoginSQL, QStringLiteral(" sa"));
    settings.setText(Setting::xPaswoordSQL, QStringLiteral("ge;heim}"));
    QVERIFY(ado.connectionText().isEmpty()); // nothing happens before the first connect

    RVX_TRY(ado.open());
    // The OLE DB text takes each value as it stands, blanks and ";" included, and ends with the
    // server setting.
    const QString first = QStringLiteral("Provider=SQLOLEDB.1;Password=ge;heim};Persist Security Info=True;"
                                         "User ID= sa;Initial Catalog=Vorta;Data Source=sqlite:eerste.db");
    QCOMPARE(ado.connectionText(), first);

    settings.setText(Setting::xLoginServer, QStringLiteral("sqlite:tweede.db"));
    RVX_TRY(ado.open()); // connected already: the new value waits for the next connect
    QCOMPARE(ado.connectionText(), first);
    // tweede.db was not created, so the second open did not connect again.
    QVERIFY(!folder.exists(QStringLiteral("tweede.db")));

    ado.close();
    RVX_TRY(ado.open());
    // After close, the next open reads the current server setting and creates the new file.
    QVERIFY(ado.connectionText().endsWith(QLatin1StringView("Data Source=sqlite:tweede.db")));
    QVERIFY(folder.exists(QStringLiteral("tweede.db")));
}

void TestAdoConnection::newSqliteFileGetsTheSchemaAndASyncedJournal() {
    const mode_t umask = ::umask(0022); // a desktop's: everybody may read what is made
    // The guard restores the mask on every way out, including the early return of a failed
    // QVERIFY.
    const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
    Standalone s(QStringLiteral("sqlite:ritten.db"));
    auto &[folder, settings, folders, ado] = s;
    // The first write connects, and connecting creates ritten.db.
    RVX_TRY(ado.execute(QStringLiteral("INSERT INTO TRANSACTIES (tra_code) VALUES (91)"), {},
                        AdoConnection::Access::Write));
    QVERIFY(folder.exists(QStringLiteral("ritten.db")));
    // No file whose name contains ".new-" may remain in the folder once the database exists.
    QVERIFY(folder.list(QString()).filter(QStringLiteral(".new-")).isEmpty());
    // The rides name passengers: the file is its owner's alone (SQLite gives its journal the same mode).
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder.path(QStringLiteral("ritten.db"))).constData(), &info), 0);
    // 0600 despite umask 022, which would otherwise let group and others read the file.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    // No -wal file, so the file was not opened in write-ahead mode.
    QVERIFY(!folder.exists(QStringLiteral("ritten.db-wal")));

    QSqlQuery mode;
    RVX_TRY(mode = ado.execute(QStringLiteral("PRAGMA journal_mode"), {}, AdoConnection::Access::Read));
    QVERIFY(mode.next());
    QCOMPARE(mode.value(0).toString(), QStringLiteral("delete"));
    // Nothing stays beside the file after a commit that a new file at the path could take for a crashed
    // writer's journal.
    QVERIFY(!folder.exists(QStringLiteral("ritten.db-journal")));
    QSqlQuery sync;
    RVX_TRY(sync = ado.execute(QStringLiteral("PRAGMA synchronous"), {}, AdoConnection::Access::Read));
    QVERIFY(sync.next());
    QCOMPARE(sync.value(0).toInt(), 2); // FULL
    QSqlQuery stamp;
    RVX_TRY(stamp = ado.execute(QStringLiteral("SELECT tra_datum FROM TRANSACTIES"), {},
                                AdoConnection::Access::Read));
    QVERIFY(stamp.next());
    QVERIFY(!stamp.value(0).toString().isEmpty()); // the journal's time defaults to now
}

// Another program that has the file open in write-ahead mode shares its log by name; the bridge waits
// until it lets go, then turns the file back.
void TestAdoConnection::fileInWriteAheadModeIsTurnedBackOnceLetGo() {
    Standalone s(QStringLiteral("sqlite:ritten.db"));
    auto &[folder, settings, folders, ado] = s;
    const QString path = folder.path(QStringLiteral("ritten.db"));
    // Created first so that another connection can open the file before ado does.
    RVX_TRY(sqlitefile::createIfMissing(path));
    const QString otherName = QStringLiteral("rvx-test-wal-holder");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName);
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery query(other);
        // Setting journal_mode returns the resulting mode as a row, so "wal" confirms the switch.
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
        query.finish();
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM planning")) && query.next());
        query.finish();

        // While the other connection holds the file in write-ahead mode, open must throw a
        // PassingDatabaseFault that mentions write-ahead and must stay disconnected.
        try {
            ado.open();
            QFAIL("opened a file another program has open in write-ahead mode");
        } catch (const PassingDatabaseFault &fault) {
            QVERIFY2(fault.message().contains(QStringLiteral("write-ahead")), qPrintable(fault.message()));
        }
        QVERIFY(!ado.connected());
        other.close();
    }
    // removeDatabase is called only after the QSqlDatabase handle has left its scope, since Qt
    // warns when a handle to the connection is still alive.
    QSqlDatabase::removeDatabase(otherName);
    // With the other connection gone, this write connects, and the file is found back in delete
    // mode.
    RVX_TRY(ado.execute(QStringLiteral("INSERT INTO planning (pla_temp) VALUES ('P1')"), {},
                        AdoConnection::Access::Write));
    QSqlQuery mode;
    RVX_TRY(mode = ado.execute(QStringLiteral("PRAGMA journal_mode"), {}, AdoConnection::Access::Read));
    QVERIFY(mode.next());
    QCOMPARE(mode.value(0).toString(), QStringLiteral("delete"));
}

namespace {

// The temporary keys stored in an SQLite file, read on a connection of their own.
QStringList storedKeys(const QString &path) {
    // Keys come back in pla_id order; the list is empty when the file cannot be opened or the
    // query fails.
    QStringList keys;
    const QString name = QStringLiteral("rvx-test-keys");
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        QSqlQuery query(database);
        if (database.open() && query.exec(QStringLiteral("SELECT pla_temp FROM planning ORDER BY pla_id"))) {
            while (query.next())
                keys.append(query.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return keys;
}

// A connection to "ritten.db" that has booked the ride "P1".
struct BookedSqliteFile : Standalone {
    // rit and lookup are built on the base's ado, and P1 is booked in the constructor, so the
    // constructor throws RvxError when that booking fails.
    BookedSqliteFile()
        : Standalone(QStringLiteral("sqlite:ritten.db"))
        , rit(ado)
        , lookup(ado)
        , path(folder.path(QStringLiteral("ritten.db"))) {
        bookRide(rit, lookup, QStringLiteral("P1"));
    }

    RideQuery rit;
    LookupQuery lookup;
    QString path;
};

} // namespace

void TestAdoConnection::bookingsFollowTheConfiguredSqliteFile_data() {
    // Not replaced: only the file is deleted, so the next booking must create a new file holding
    // P2 alone. Replaced: a database holding OTHER is renamed onto the path, so P2 must be stored
    // after OTHER.
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QStringList>("keysAfter");
    QTest::newRow("deleted: a new file is made") << false << QStringList{QStringLiteral("P2")};
    QTest::newRow("replaced by another database")
        << true << QStringList{QStringLiteral("OTHER"), QStringLiteral("P2")};
}

void TestAdoConnection::bookingsFollowTheConfiguredSqliteFile() {
    QFETCH(bool, replaced);
    QFETCH(QStringList, keysAfter);
    std::unique_ptr<BookedSqliteFile> s;
    RVX_TRY(s = std::make_unique<BookedSqliteFile>());
    // std::tie yields references, so these names refer to the fixture's own members.
    auto [folder, ado, rit, lookup, path] = std::tie(s->folder, s->ado, s->rit, s->lookup, s->path);

    // Done the way people do it: the database file alone, its companions left where they are.
    QVERIFY(QFile::remove(path));
    if (replaced) {
        const QString other = folder.path(QStringLiteral("other.db"));
        RVX_TRY(sqlitefile::createIfMissing(other));
        // writer is closed before the rename so the file is no longer held open when it is moved
        // into place.
        Standalone writer(QStringLiteral("sqlite:") + other);
        RVX_TRY(writer.ado.execute(QStringLiteral("INSERT INTO planning (pla_temp) VALUES ('OTHER')"), {},
                                   AdoConnection::Access::Write));
        writer.ado.close();
        QVERIFY(QFile::rename(other, path));
    }
    // The booking under way when the file went waits; the next one is made in the file now there.
    QVERIFY(thrownPassing([&] { bookRide(rit, lookup, QStringLiteral("P2")); }));
    RVX_TRY(bookRide(rit, lookup, QStringLiteral("P2")));

    // The lookup finds P2 once in the file that is now at the path.
    QCOMPARE(lookup.recordCount(), 1);
    // Closed first so that storedKeys reads the file on a connection of its own.
    ado.close();
    QCOMPARE(storedKeys(path), keysAfter);
}

// A program still reading the old file keeps it, whole, and holds nothing back.
void TestAdoConnection::oldFileStillReadElsewhereDoesNotHoldTheBookingsBack() {
    std::unique_ptr<BookedSqliteFile> s;
    RVX_TRY(s = std::make_unique<BookedSqliteFile>());
    auto [folder, ado, rit, lookup, path] = std::tie(s->folder, s->ado, s->rit, s->lookup, s->path);
    const QString readerName = QStringLiteral("rvx-test-reader");
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), readerName);
        reader.setDatabaseName(path);
        QVERIFY(reader.open());
        QSqlQuery reading(reader);
        // BEGIN followed by a read opens a read transaction on the old file, so the reader must
        // keep seeing it as it was at that point.
        QVERIFY(reading.exec(QStringLiteral("BEGIN")));
        QVERIFY(reading.exec(QStringLiteral("SELECT count(*) FROM planning")) && reading.next());
        QCOMPARE(reading.value(0).toInt(), 1);
        reading.finish();
        // The old file is renamed away while the reader still holds it open.
        QVERIFY(QFile::rename(path, folder.path(QStringLiteral("oud.db"))));

        QVERIFY(thrownPassing([&] { bookRide(rit, lookup, QStringLiteral("P2")); }));
        RVX_TRY(bookRide(rit, lookup, QStringLiteral("P2")));

        // The reader still sees P1 alone, so P2 did not go into the renamed file.
        QVERIFY(reading.exec(QStringLiteral("SELECT pla_temp FROM planning")) && reading.next());
        QCOMPARE(reading.value(0).toString(), QStringLiteral("P1"));
        QVERIFY(!reading.next());
        QVERIFY(reading.exec(QStringLiteral("COMMIT")));
        reading.finish();
        reader.close();
    }
    QSqlDatabase::removeDatabase(readerName);
    ado.close();
    // The file at the path holds only P2, and oud.db holds only P1.
    QCOMPARE(storedKeys(path), QStringList{QStringLiteral("P2")});
    QCOMPARE(storedKeys(folder.path(QStringLiteral("oud.db"))), QStringList{QStringLiteral("P1")});
}

void TestAdoConnection::failedConnectStaysClosedAndTriesAgain() {
    // The folder ontbreekt does not exist yet, so the first open must fail.
    Standalone s(QStringLiteral("sqlite:ontbreekt/ritten.db"));
    auto &[folder, settings, folders, ado] = s;
    QVERIFY(!errorOf([&] { ado.open(); }).isEmpty());
    QVERIFY(!ado.connected());

    // Once the folder exists, the same AdoConnection connects when asked again.
    folder.mkdir(QStringLiteral("ontbreekt"));
    RVX_TRY(ado.open());
    QVERIFY(ado.connected());
}

void TestAdoConnection::odbcValuesWithSemicolonsAndBracesLogIn() {
    if (!TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    LayerFixture f(TestDatabase::Kind::Postgres);
    QVERIFY2(f.database.problem().isEmpty(), qPrintable(f.database.problem()));
    // A role named after the process id keeps runs apart; it is dropped at the end of the test.
    const QString role = QStringLiteral("rvx_role_%1").arg(QCoreApplication::applicationPid());
    // The password holds ";", "}", "{", "=" and a "UID=" part, and all of it must reach the server
    // as password text.
    const QString password = QStringLiteral("a;b}c{d=e;UID=rvx");
    QVERIFY(f.database.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'a;b}c{d=e;UID=rvx'").arg(role)));

    f.settings.setText(Setting::xLoginSQL, role);
    f.settings.setText(Setting::xPaswoordSQL, password);
    QSqlQuery who;
    RVX_TRY(who =
                f.connection.execute(QStringLiteral("SELECT current_user"), {}, AdoConnection::Access::Read));
    QVERIFY(who.next());
    // current_user equal to the role shows the login used these settings, not a user slipped in
    // through "UID=" in the password.
    QCOMPARE(who.value(0).toString(), role);
    // The query is released before the connection is closed.
    who = QSqlQuery();
    f.connection.close();

    // chopped(1) drops the last character, giving the wrong password "a;b}c{d=e;UID=rv"; the
    // server's refusal text must come through in the error.
    f.settings.setText(Setting::xPaswoordSQL, password.chopped(1));
    const QString refusal = errorOf([&] { f.connection.open(); });
    QVERIFY2(refusal.contains(QLatin1StringView("password authentication failed")), qPrintable(refusal));
    QVERIFY(!f.connection.connected());
    QVERIFY(f.database.exec(QStringLiteral("DROP ROLE ") + role));
}

void TestAdoConnection::sqlServerWithNothingListeningFailsCleanly() {
    QTcpServer probe;
    // Listening on port 0 lets the system pick a free port; closing right away leaves a port where
    // nothing listens.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close(); // the port is now free: nothing listens there

    // A "host,port" server with no prefix is read as SQL Server, which backend() confirms even
    // though the connect failed.
    Standalone s(QStringLiteral("127.0.0.1,%1").arg(port));
    auto &[folder, settings, folders, ado] = s;
    settings.setText(Setting::xLoginDatabase, QStringLiteral("Vorta"));
    settings.setText(Setting::xLoginSQL, QStringLiteral("sa"));
    settings.setText(Setting::xPaswoordSQL, QStringLiteral("geheim"));
    const QString error = errorOf([&] { ado.open(); });
    QVERIFY(!error.isEmpty());
    QVERIFY(!ado.connected());
    QCOMPARE(ado.backend(), BackendKind::SqlServer);
}

void TestAdoConnection::bookingsGoOnAfterTheServerRestarted() {
    if (!TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    OwnPostgres server;
    QVERIFY(server.started());
    Standalone s(QStringLiteral("odbc:") + server.odbcString());
    auto &[folder, settings, folders, ado] = s;
    settings.setText(Setting::xLoginDatabase, QStringLiteral("postgres"));
    settings.setText(Setting::xLoginSQL, QStringLiteral("rvx"));
    // The password is read from the file the script left in the server's folder.
    settings.setText(Setting::xPaswoordSQL, server.fileValue(QStringLiteral("password")));
    {
        QFile script(QStringLiteral(RVX_SCHEMA_DIR "/postgresql.sql"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        // The whole schema script is sent in a single execute.
        RVX_TRY(ado.execute(QString::fromUtf8(script.readAll()), {}, AdoConnection::Access::Write));
    }
    RideQuery rit(ado);
    rit.setLayoutTrustedFor(std::chrono::milliseconds(0)); // as after the pause between two scans
    LookupQuery lookup(ado);
    RVX_TRY(bookRide(rit, lookup, QStringLiteral("VOOR")));

    // Between two bookings.
    QVERIFY(server.restart());
    // This booking must succeed without the test reconnecting.
    RVX_TRY(bookRide(rit, lookup, QStringLiteral("NA")));
    QCOMPARE(lookup.recordCount(), 1);

    // Between opening the row and posting it: that booking fails, the next one connects anew.
    rit.setSql(QStringLiteral("SELECT * FROM PLANNING WHERE 1=0"));
    RVX_TRY(rit.open());
    RVX_TRY(rit.append());
    QVERIFY(server.restart());
    // post fails because the restart happened mid-booking, and the connection must be marked as
    // disconnected.
    QVERIFY(!errorOf([&] { rit.post(); }).isEmpty());
    QVERIFY(!ado.connected());
    // The booking after the failed one connects anew and succeeds.
    RVX_TRY(bookRide(rit, lookup, QStringLiteral("DAARNA")));
    QCOMPARE(lookup.recordCount(), 1);
}

// The server cancels it; the record that sent it waits like for any passing fault, and the connection
// serves the next statement.
void TestAdoConnection::statementThatOutrunsItsTimeOutWaits() {
    if (!TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    LayerFixture f(TestDatabase::Kind::Postgres);
    QVERIFY2(f.database.problem().isEmpty(), qPrintable(f.database.problem()));
    // pg_sleep takes seconds; three more than the timeout's count makes the statement outlast it.
    const auto sleepLongerThanAllowed =
        QStringLiteral("SELECT pg_sleep(%1)").arg(statementwatch::statementTimeout.count() + 3);
    bool waits = false;
    try {
        f.connection.execute(sleepLongerThanAllowed, {}, AdoConnection::Access::Read);
    } catch (const PassingDatabaseFault &) {
        waits = true;
    } catch (const RvxError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QVERIFY(waits);
    // A time-out is passing: the connection stays open for the next statement.
    QVERIFY(f.connection.connected());
    QTest::qWait(1100); // the pause after a passing fault
    QSqlQuery answer;
    RVX_TRY(answer = f.connection.execute(QStringLiteral("SELECT 1"), {}, AdoConnection::Access::Read));
    QVERIFY(answer.next());
}

QTEST_GUILESS_MAIN(TestAdoConnection)
#include "test_adoconnection.moc"
