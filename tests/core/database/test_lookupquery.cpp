/*
 * Tests LookupQuery on each backend that initTestCase_data lists: opening with or without bound
 * values, counting the rows and reading pla_id from the first one, and refusing a result that
 * lacks pla_id. Rows are written straight through the fixture's database, beside the connection
 * the query uses. The one exception is the test that posts through a RideQuery on that same
 * connection. init builds a fresh fixture and query for each test, and cleanup drops the query
 * before the fixture whose connection it was built on.
 */
#include "core/database/lookupquery.h"
#include "core/database/ridequery.h"
#include "core/platform/rvxerror.h"
#include "testdatabase.h"

#include <QTest>

class TestLookupQuery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void countsEveryRowAndReadsTheFirst_data();
    void countsEveryRowAndReadsTheFirst();
    void findsTheRowJustPostedOnTheSameConnection();
    void keyAsBoundValueMayHoldQuotes();
    void refusesAResultWithoutTheIdentity();

private:
    // Rows written beside the layer, with their identities in insertion order.
    QList<int> insertRows(const QString &key, int count);

    std::unique_ptr<LayerFixture> f;
    std::unique_ptr<LookupQuery> lookup;
};

void TestLookupQuery::init() {
    RVX_START_BACKEND(f);
    lookup = std::make_unique<LookupQuery>(f->connection);
}

void TestLookupQuery::cleanup() {
    lookup.reset();
    f.reset();
}

QList<int> TestLookupQuery::insertRows(const QString &key, int count) {
    QList<int> ids;
    for (int i = 0; i < count; ++i) {
        f->database.exec(QStringLiteral("INSERT INTO planning (pla_temp) VALUES ('%1')").arg(key));
        // Reading MAX(pla_id) right after each insert takes the identity just given, so the list
        // holds identities in insertion order.
        ids.append(f->database.scalar(QStringLiteral("SELECT MAX(pla_id) FROM planning")).toInt());
    }
    return ids;
}

void TestLookupQuery::countsEveryRowAndReadsTheFirst_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("same key twice") << 2;
}

void TestLookupQuery::countsEveryRowAndReadsTheFirst() {
    QFETCH(int, rows);
    // A row with another key is stored first, so the count must come from the filter, not from the
    // whole table.
    insertRows(QStringLiteral("ANDER"), 1);
    const QList<int> ids = insertRows(QStringLiteral("P2026120914050712742"), rows);

    lookup->setSql(QStringLiteral("select * from planning where pla_temp='P2026120914050712742'"));
    RVX_TRY(lookup->open());
    QCOMPARE(lookup->recordCount(), rows);
    if (rows == 0) {
        // With no rows, pla_id reads as null and as integer 0 instead of throwing.
        QVERIFY(lookup->isNull(u"pla_id"));
        QCOMPARE(lookup->integer(u"pla_id"), 0);
    } else {
        // With the same key twice, the test only requires one of the inserted identities, not a
        // particular one.
        QVERIFY(ids.contains(lookup->integer(u"pla_id")));
    }
}

void TestLookupQuery::findsTheRowJustPostedOnTheSameConnection() {
    RideQuery rit(f->connection);
    // WHERE 1=0 opens an empty result that still has the table's columns, so a new row can be
    // appended to it.
    rit.setSql(QStringLiteral("SELECT * FROM PLANNING WHERE 1=0"));
    RVX_TRY(rit.open());
    RVX_TRY(rit.append());
    RVX_TRY(rit.setText(u"pla_temp", QStringLiteral("P1")));
    RVX_TRY(rit.post());

    lookup->setSql(QStringLiteral("select * from planning where pla_temp='") + rit.text(u"pla_temp") +
                   QLatin1Char('\''));
    RVX_TRY(lookup->open());
    QCOMPARE(lookup->recordCount(), 1);
    QCOMPARE(lookup->integer(u"pla_id"),
             f->database.scalar(QStringLiteral("SELECT pla_id FROM planning")).toInt());
}

void TestLookupQuery::keyAsBoundValueMayHoldQuotes() {
    // The doubled quote in literal SQL stores a single quote, which the bound value must match
    // without any escaping.
    const QList<int> ids = insertRows(QStringLiteral("O''Brien"), 1);
    lookup->setSql(QStringLiteral("select pla_id from planning where pla_temp=?"));
    RVX_TRY(lookup->open({QStringLiteral("O'Brien")}));
    QCOMPARE(lookup->recordCount(), 1);
    QCOMPARE(lookup->integer(u"pla_id"), ids.first());
}

void TestLookupQuery::refusesAResultWithoutTheIdentity() {
    lookup->setSql(QStringLiteral("select pla_temp from planning"));
    try {
        lookup->open();
        QFAIL("opened without pla_id");
    } catch (const RvxError &error) {
        QCOMPARE(error.message(), QStringLiteral("ADOZoekLaatste: Field 'pla_id' not found"));
    }
    // After a refused open the query is left closed.
    QVERIFY(!lookup->isOpen());

    lookup->setSql(QStringLiteral("select * from planning_bestaat_niet"));
    try {
        lookup->open();
        QFAIL("opened a missing table");
    } catch (const RvxError &error) {
        // Only the table name is checked in this message, not its full wording.
        QVERIFY2(error.message().contains(QLatin1StringView("planning_bestaat_niet")),
                 qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestLookupQuery)
#include "test_lookupquery.moc"
