/*
 * Tests Button3Click, the connection check, once for each backend row from addBackendRows. Each
 * test gets a fresh fixture, clock, ActivityLog and FakeOperator from init. On success the message
 * goes to the operator under a caption and the log is unchanged. On failure nothing is shown and
 * one ERR line is added. The connection is closed in every case.
 */
#include "core/database/adoconnection.h"
#include "core/log/activitylog.h"
#include "fakeclock.h"
#include "fakeoperator.h"
#include "gui/connectioncheckcommand.h"
#include "testdatabase.h"

#include <QTest>

namespace {

const QString success = QStringLiteral("info: Vorta Dravel SQL werd database met succes geopend");

} // namespace

class TestConnectionCheckCommand : public QObject {
    Q_OBJECT

private slots:
    // These rows make failureIsAddedToTheLog able to read the backend with QFETCH_GLOBAL.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void reportsSuccessAndDisconnects();
    void whenConnectedKeepsTheOldLoginAndStillDisconnects();
    void failureIsAddedToTheLog();

private:
    std::unique_ptr<LayerFixture> f;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ActivityLog> log;
    FakeOperator operatorPort;
};

void TestConnectionCheckCommand::init() {
    RVX_START_BACKEND(f);
    clock = std::make_unique<FakeClock>();
    log = std::make_unique<ActivityLog>(f->settings, *clock, f->folders);
    // A fresh FakeOperator starts each test with empty shown and captions lists.
    operatorPort = FakeOperator();
}

void TestConnectionCheckCommand::cleanup() {
    // The log goes first, so that it never outlives the settings and folders of the fixture it was
    // built from.
    log.reset();
    f.reset();
}

void TestConnectionCheckCommand::reportsSuccessAndDisconnects() {
    log->append(QStringLiteral(" - order: 1"));
    Button3Click(f->connection, operatorPort, *log);
    QCOMPARE(operatorPort.shown, QStringList{success});
    QCOMPARE(operatorPort.captions, QStringList{QStringLiteral("Database koppeling")});
    QVERIFY(!f->connection.connected());
    QCOMPARE(log->lines().size(), 1);
}

void TestConnectionCheckCommand::whenConnectedKeepsTheOldLoginAndStillDisconnects() {
    RVX_TRY(f->connection.open());
    const QString before = f->connection.connectionText();
    // This bad login setting must not be used, because the already open connection's text stays
    // the same.
    f->settings.setText(Setting::xLoginServer, QStringLiteral("sqlite:/bestaat/niet/ritten.db"));
    Button3Click(f->connection, operatorPort, *log);
    QCOMPARE(operatorPort.shown, QStringList{success});
    QCOMPARE(f->connection.connectionText(), before);
    QVERIFY(!f->connection.connected());
}

void TestConnectionCheckCommand::failureIsAddedToTheLog() {
    QFETCH_GLOBAL(TestDatabase::Kind, backend);
    // PostgreSQL is made to fail with a wrong password, and SQLite with a database path that does
    // not exist.
    if (backend == TestDatabase::Kind::Postgres)
        f->settings.setText(Setting::xPaswoordSQL, QStringLiteral("fout"));
    else
        f->settings.setText(Setting::xLoginServer, QStringLiteral("sqlite:/bestaat/niet/ritten.db"));
    log->append(QStringLiteral(" - order: 1"));
    log->append(QStringLiteral(" - order: 2"));

    Button3Click(f->connection, operatorPort, *log);
    QVERIFY(operatorPort.shown.isEmpty());
    QCOMPARE(log->lines().size(), 3);
    QVERIFY2(log->lines().last().startsWith(QLatin1StringView("09-12 14:05:31 - ERR: ")),
             qPrintable(log->lines().last()));
    // A length greater than the prefix proves that the error line carries a message.
    QVERIFY(log->lines().last().size() > int(qstrlen("09-12 14:05:31 - ERR: ")));
    if (backend == TestDatabase::Kind::Postgres)
        QVERIFY2(log->lines().last().contains(QLatin1StringView("password authentication failed")),
                 qPrintable(log->lines().last()));
    QVERIFY(!f->connection.connected());
}

QTEST_GUILESS_MAIN(TestConnectionCheckCommand)
#include "test_connectioncheckcommand.moc"
