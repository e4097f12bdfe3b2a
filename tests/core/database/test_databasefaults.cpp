// Which database failures let a booking wait and which refuse it: a fault that passes by itself (a lock
// held by another program, a lost connection) must never cost an order its ride, and a statement the
// database will never take must not be tried for ever. Runs on SQLite and on PostgreSQL.
#include "core/database/adoconnection.h"
#include "core/database/databasefault.h"
#include "core/platform/rvxerror.h"
#include "testdatabase.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

#include <memory>

namespace {

enum class Trouble { None, Locked, ConnectionLost, ReaderHoldsTheCommit };

// How a database step ended, as the tests compare it: "(no error)", "passes: <message>" for a passing
// fault, "refused: <message>" for any other.
QString outcomeOf(const std::function<void()> &step) {
    try {
        step();
    } catch (const PassingDatabaseFault &e) {
        return QStringLiteral("passes: ") + e.message();
    } catch (const RvxError &e) {
        return QStringLiteral("refused: ") + e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

Q_DECLARE_METATYPE(Trouble)

class TestDatabaseFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addBackendRows(); }
    void init() { RVX_START_BACKEND(fixture_); }
    void cleanup() { fixture_.reset(); }

    void faultsThatPassAndFaultsThatRefuse_data();
    void faultsThatPassAndFaultsThatRefuse();
    void lockedDatabaseIsTriedAgainOnceReleased();
    void faultInsideATransactionStoresNothing_data();
    void faultInsideATransactionStoresNothing();

private:
    bool loseConnection();

    std::unique_ptr<LayerFixture> fixture_;
};

void TestDatabaseFaults::faultsThatPassAndFaultsThatRefuse_data() {
    QTest::addColumn<Trouble>("trouble");
    QTest::addColumn<QString>("sqliteStatement");
    QTest::addColumn<QString>("postgresStatement");
    QTest::addColumn<bool>("passes");
    const QString insert = QStringLiteral("insert into planning (pla_temp) values ('P1')");
    QTest::newRow("locked by another program") << Trouble::Locked << insert << insert << true;
    QTest::newRow("connection lost") << Trouble::ConnectionLost << insert << insert << true;
    const QString unknown = QStringLiteral("insert into planning (pla_bestaat_niet) values (1)");
    QTest::newRow("unknown column") << Trouble::None << unknown << unknown << false;
    QTest::newRow("value out of range")
        << Trouble::None << QStringLiteral("insert into planning (pla_id) values ('geen getal')")
        << QStringLiteral("insert into planning (pla_id) values (99999999999)") << false;
    const QString twice = QStringLiteral("insert into planning (pla_id) select 7 union all select 7");
    QTest::newRow("key stored twice") << Trouble::None << twice << twice << false;
}

void TestDatabaseFaults::faultsThatPassAndFaultsThatRefuse() {
    QFETCH(Trouble, trouble);
    QFETCH(QString, sqliteStatement);
    QFETCH(QString, postgresStatement);
    QFETCH(bool, passes);
    AdoConnection &ado = fixture_->connection;
    RVX_TRY(ado.execute(QStringLiteral("select count(*) from planning"), {}, AdoConnection::Access::Read));
    if (trouble == Trouble::Locked)
        QVERIFY(fixture_->database.holdWriteLock());
    if (trouble == Trouble::ConnectionLost)
        QVERIFY(loseConnection());

    const bool onSqlite = fixture_->database.kind() == TestDatabase::Kind::Sqlite;
    const QString outcome = outcomeOf([&] {
        ado.execute(onSqlite ? sqliteStatement : postgresStatement, {}, AdoConnection::Access::Write);
    });
    QVERIFY2(outcome.startsWith(passes ? QStringLiteral("passes: ") : QStringLiteral("refused: ")),
             qPrintable(outcome));
    if (trouble == Trouble::Locked)
        QVERIFY(fixture_->database.releaseWriteLock());
    QCOMPARE(fixture_->database.scalar(QStringLiteral("select count(*) from planning")).toInt(), 0);
}

// The one event loop waits as long as a statement waits for a lock: briefly, and after one wait not
// again for the next statements. Once the lock is gone, the booking goes in.
void TestDatabaseFaults::lockedDatabaseIsTriedAgainOnceReleased() {
    AdoConnection &ado = fixture_->connection;
    const QString insert = QStringLiteral("insert into planning (pla_temp) values ('P1')");
    RVX_TRY(ado.execute(QStringLiteral("select count(*) from planning"), {}, AdoConnection::Access::Read));
    QVERIFY(fixture_->database.holdWriteLock());
    QElapsedTimer held;
    held.start();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString message = thrownMessage([&] { ado.execute(insert, {}, AdoConnection::Access::Write); });
        QVERIFY2(message != QStringLiteral("(no error)"), "a locked database took the ride");
    }
    QVERIFY2(held.elapsed() < 500, qPrintable(QStringLiteral("held for %1 ms").arg(held.elapsed())));
    QVERIFY(fixture_->database.releaseWriteLock());

    QDeadlineTimer deadline(10000);
    QString message;
    do {
        QTest::qWait(100);
        message = thrownMessage([&] { ado.execute(insert, {}, AdoConnection::Access::Write); });
    } while (message != QStringLiteral("(no error)") && !deadline.hasExpired());
    QCOMPARE(message, QStringLiteral("(no error)"));
    QCOMPARE(fixture_->database.scalar(QStringLiteral("select count(*) from planning")).toInt(), 1);
}

void TestDatabaseFaults::faultInsideATransactionStoresNothing_data() {
    QTest::addColumn<Trouble>("trouble");
    QTest::addColumn<bool>("passes");
    QTest::newRow("connection lost after the first statement") << Trouble::ConnectionLost << true;
    QTest::newRow("second statement refused") << Trouble::None << false;
    QTest::newRow("commit waits for a reader") << Trouble::ReaderHoldsTheCommit << true;
}

// Two inserts in one transaction, the second (or the commit) failing: neither is stored, the first is not
// sent again over a new connection, and the next transaction stores both.
void TestDatabaseFaults::faultInsideATransactionStoresNothing() {
    QFETCH(Trouble, trouble);
    QFETCH(bool, passes);
    const bool onSqlite = fixture_->database.kind() == TestDatabase::Kind::Sqlite;
    if (trouble == Trouble::ConnectionLost && onSqlite)
        QSKIP("An SQLite file has no link to lose");
    if (trouble == Trouble::ReaderHoldsTheCommit && !onSqlite)
        QSKIP("A PostgreSQL reader does not hold a commit up");
    AdoConnection &ado = fixture_->connection;
    const QString ride = QStringLiteral("insert into planning (pla_temp) values ('P1')");
    const QString journalRow = QStringLiteral("insert into TRANSACTIES (tra_rit, tra_code) values (1, 91)");
    const auto write = [&](const QString &sql) {
        ado.execute(sql, {}, AdoConnection::Access::Write);
    };

    const QString outcome = outcomeOf([&] {
        AdoConnection::Transaction transaction(ado);
        write(ride);
        if (trouble == Trouble::ConnectionLost)
            QVERIFY(loseConnection());
        if (trouble == Trouble::ReaderHoldsTheCommit) {
            QVERIFY(fixture_->database.exec(QStringLiteral("BEGIN")));
            QCOMPARE(fixture_->database.scalar(QStringLiteral("select count(*) from planning")).toInt(), 0);
        }
        write(trouble == Trouble::None
                  ? QStringLiteral("insert into TRANSACTIES (tra_bestaat_niet) values (1)")
                  : journalRow);
        transaction.commit();
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(outcome.startsWith(passes ? QStringLiteral("passes: ") : QStringLiteral("refused: ")),
             qPrintable(outcome));
    if (trouble == Trouble::ReaderHoldsTheCommit)
        QVERIFY(fixture_->database.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(fixture_->database.scalar(QStringLiteral("select count(*) from planning")).toInt(), 0);
    QCOMPARE(fixture_->database.scalar(QStringLiteral("select count(*) from TRANSACTIES")).toInt(), 0);

    QTest::qWait(1100); // past the pause after a lock
    RVX_TRY({
        AdoConnection::Transaction transaction(ado);
        write(ride);
        write(journalRow);
        transaction.commit();
    });
    QCOMPARE(fixture_->database.scalar(QStringLiteral("select count(*) from planning")).toInt(), 1);
    QCOMPARE(fixture_->database.scalar(QStringLiteral("select count(*) from TRANSACTIES")).toInt(), 1);
}

// SQLite: the database's folder goes away, as a share does. PostgreSQL: the server ends our session.
bool TestDatabaseFaults::loseConnection() {
    if (fixture_->database.kind() == TestDatabase::Kind::Postgres)
        return fixture_->database
                   .scalar(QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                          "where datname = current_database() and pid <> pg_backend_pid()"))
                   .toInt() == 1;
    fixture_->settings.setText(Setting::xLoginServer,
                               QStringLiteral("sqlite:") + fixture_->folder.path(QStringLiteral("weg/x.db")));
    fixture_->connection.close();
    return true;
}

QTEST_GUILESS_MAIN(TestDatabaseFaults)
#include "test_databasefaults.moc"
