/*
 * Runs AdoCommand against each backend row from addBackendRows, with a new LayerFixture for every
 * test. A plain statement must be committed by the time execute returns. A value bound to a "?"
 * must be stored exactly as given, whatever quotes or SQL it holds. A refused statement must throw
 * an RvxError that names the bad column and must leave the connection fit for the next statement.
 */
#include "core/database/adocommand.h"
#include "core/platform/rvxerror.h"
#include "testdatabase.h"

#include <QTest>

namespace {

// %1 takes the seven values in column order. tra_datum is not in the list, so the first test can
// see that the table's default filled it.
const QString journalInsert =
    QStringLiteral("INSERT INTO TRANSACTIES (tra_gebruiker, tra_ritstaat, tra_rit, tra_wagen, "
                   "tra_chauffeur, tra_code, tra_opmerking) VALUES  (%1)");

} // namespace

class TestAdoCommand : public QObject {
    Q_OBJECT

private slots:
    // Data rows from initTestCase_data run the whole test case once per row, so every test below
    // runs against every backend.
    void initTestCase_data() { addBackendRows(); }
    void init();
    // Drops the fixture, so each test works on the one that init has just built.
    void cleanup() { f.reset(); }

    void statementIsCommittedWhenExecuteReturns();
    void boundRemarkIsStoredAsItIs_data();
    void boundRemarkIsStoredAsItIs();
    void refusedStatementCarriesTheDatabaseMessage();

private:
    std::unique_ptr<LayerFixture> f;
};

void TestAdoCommand::init() {
    RVX_START_BACKEND(f);
}

void TestAdoCommand::statementIsCommittedWhenExecuteReturns() {
    AdoCommand command(f->connection);
    command.setSql(journalInsert.arg(QStringLiteral("0,0,4711,0,0,91,'123456'")));
    RVX_TRY(command.execute());
    // Seen from another connection: committed.
    const QVariantMap row = f->database.row(QStringLiteral("SELECT * FROM TRANSACTIES"));
    QCOMPARE(row.value(QStringLiteral("tra_rit")).toInt(), 4711);
    QCOMPARE(row.value(QStringLiteral("tra_code")).toInt(), 91);
    QCOMPARE(row.value(QStringLiteral("tra_opmerking")).toString(), QStringLiteral("123456"));
    // tra_datum was never given, so a value other than null shows the column's default filled it.
    QVERIFY(!row.value(QStringLiteral("tra_datum")).isNull());
}

void TestAdoCommand::boundRemarkIsStoredAsItIs_data() {
    QTest::addColumn<QString>("remark");
    QTest::newRow("quote") << QStringLiteral("O'Brien");
    // Each row would end the statement early, run extra SQL or change the quoting if it were
    // pasted into the text instead of bound.
    QTest::newRow("statement end and comment") << QStringLiteral("x'); DELETE FROM planning; --");
    QTest::newRow("backslash") << QStringLiteral("a\\'b");
    // A "?" inside the bound value must not be taken for a second placeholder.
    QTest::newRow("question mark") << QStringLiteral("wat?");
}

void TestAdoCommand::boundRemarkIsStoredAsItIs() {
    QFETCH(QString, remark);
    AdoCommand command(f->connection);
    command.setSql(journalInsert.arg(QStringLiteral("0,0,1,0,0,91,?")));
    RVX_TRY(command.execute({remark}));
    QCOMPARE(f->database.scalar(QStringLiteral("SELECT tra_opmerking FROM TRANSACTIES")).toString(), remark);
    // Exactly one row shows that the text was stored and not run as SQL.
    QCOMPARE(f->database.scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSACTIES")).toInt(), 1);
}

void TestAdoCommand::refusedStatementCarriesTheDatabaseMessage() {
    AdoCommand command(f->connection);
    command.setSql(QStringLiteral("INSERT INTO TRANSACTIES (tra_bestaat_niet) VALUES (1)"));
    try {
        command.execute();
        // Reached only if execute did not throw.
        QFAIL("the statement ran");
    } catch (const RvxError &error) {
        QVERIFY2(error.message().contains(QLatin1StringView("tra_bestaat_niet")),
                 qPrintable(error.message()));
    }
    // The connection is still good for the next statement.
    command.setSql(journalInsert.arg(QStringLiteral("0,0,2,0,0,91,'na de fout'")));
    RVX_TRY(command.execute());
    // A count of 1 shows that the refused insert left no row and that the insert after it was
    // stored.
    QCOMPARE(f->database.scalar(QStringLiteral("SELECT COUNT(*) FROM TRANSACTIES")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestAdoCommand)
#include "test_adocommand.moc"
