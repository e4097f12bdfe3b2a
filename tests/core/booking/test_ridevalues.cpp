// Amounts and pick-up times on their way from an order's tags into a stored ride row, on a real SQLite
// file and on PostgreSQL: a value that does not fit its column refuses the order, nothing wraps around, and
// the pick-up time is stored as written, also in the hour the local clock skips. Runs in Europe/Amsterdam,
// where that hour exists.
#include "core/platform/rvxerror.h"

#include "bookingbridge.h"

#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adds two things to the test bridge: a random source scripted from 7, and a point as the decimal
// sign, so that the amounts written in the rows below are read as they stand.
struct Booking : BookingBridge {
    explicit Booking(TestDatabase::Kind kind)
        : BookingBridge(kind, ScriptedRandom(7)) {
        settings.setText(Setting::DecimaalTeken, QStringLiteral("."));
        // The sign is set both in the settings and on the ride query itself, so that reading the
        // tags and applying the query's own field rules use the same separator.
        booking.database.RIT.setDecimalSeparator(u'.');
    }

    // Books one order, number 11 with cash payment, from p and s as the two total-cost tags and
    // pickUp as the preferred instant. It then commits the group so that a test can read the
    // stored row, and returns only whether the record was accepted.
    bool book(const QString &p, const QString &s, const QString &pickUp) {
        const QString record =
            QStringLiteral("<order_exchange>\r\n<receiver>VORTA01</receiver>\r\n<transport_order>\r\n"
                           "<orderId>11</orderId>\r\n<CashPayment>True</CashPayment>\r\n"
                           "<p_TotalCost>%1</p_TotalCost>\r\n<s_TotalCost>%2</s_TotalCost>\r\n"
                           "<order_status><code>normal</code></order_status>\r\n</transport_order>\r\n"
                           "<pickup_task>\r\n<preferred_instant>%3</preferred_instant>\r\n</pickup_task>\r\n"
                           "</order_exchange>")
                .arg(p, s, pickUp);
        const bool accepted = booking.rides.VerwerkRit(record.split(QStringLiteral("\r\n"))).accepted;
        booking.rides.commitRides(); // as the delivery does before it answers
        return accepted;
    }
};

// The expected log line for a refusal: %1 is the value as the check saw it, %2 the column it did
// not fit.
const QString outOfRange = QStringLiteral(" - ERR: Waarde '%1' valt buiten het bereik van veld '%2'");

} // namespace

class TestRideValues : public QObject {
    Q_OBJECT

private slots:
    // Each test runs once for each backend row, and init fetches that row's kind with
    // QFETCH_GLOBAL.
    void initTestCase_data() { addBackendRows(); }
    void initTestCase();
    void init();
    void cleanup() { b.reset(); }

    void amountsFitTheirColumnOrRefuseTheOrder_data();
    void amountsFitTheirColumnOrRefuseTheOrder();
    void pickUpTimeIsStoredAsWritten_data();
    void pickUpTimeIsStoredAsWritten();
    void amountsIntoIntegersNeverWrap_data();
    void amountsIntoIntegersNeverWrap();
    void invalidMomentIsRefusedNotDayZero();

private:
    // Each test books or posts at most one ride, so this single row is that ride.
    QVariantMap ride() { return b->database.row(QStringLiteral("select * from planning")); }
    // Reopens the ride query on a select that can return no rows, so that it has the planning
    // columns but no stored data, then appends a fresh row whose fields the tests set directly.
    void openNewRow() {
        RideQuery &rit = b->booking.database.RIT;
        rit.close();
        rit.setSql(QStringLiteral("SELECT * FROM PLANNING WHERE 1=0"));
        rit.open();
        rit.append();
    }

    std::unique_ptr<Booking> b;
};

void TestRideValues::initTestCase() {
    // Before the first date is used, so that the C library and Qt see this zone.
    qputenv("TZ", "Europe/Amsterdam");
    // tzset makes the C library read the new TZ. The check fails the whole run if the zone has no
    // skipped hour, because the spring rows would then prove nothing.
    tzset();
    QVERIFY2(!QDateTime(QDate(2010, 3, 28), QTime(2, 30)).isValid(),
             "the local clock should skip 02:00-03:00 on 28 March 2010");
}

void TestRideValues::init() {
    QFETCH_GLOBAL(TestDatabase::Kind, backend);
    // PostgreSQL rows are skipped with the reason given, while SQLite always runs.
    if (backend == TestDatabase::Kind::Postgres && !TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    b = std::make_unique<Booking>(backend);
    QVERIFY2(b->database.problem().isEmpty(), qPrintable(b->database.problem()));
}

void TestRideValues::amountsFitTheirColumnOrRefuseTheOrder_data() {
    QTest::addColumn<QString>("p");
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("error");       // empty when the order is booked
    QTest::addColumn<QVariantList>("stored"); // pla_bedrag_3, pla_bedrag_4, pla_bedrag

    const auto booked = [](const char *name, const char *p, const char *s, QVariantList stored) {
        QTest::newRow(name) << QString::fromLatin1(p) << QString::fromLatin1(s) << QString() << stored;
    };
    const auto refused = [](const char *name, const char *p, const char *s, const QString &error) {
        QTest::newRow(name) << QString::fromLatin1(p) << QString::fromLatin1(s) << error << QVariantList();
    };
    // Each refusal names the first field whose value fails. Here both halves fail already at
    // pla_bedrag_3, so pla_bedrag_4 and the total are never reached.
    refused("halves of a sum beyond 64 bits", "500000000000000", "500000000000000",
            outOfRange.arg(QStringLiteral("500000000000000"), QStringLiteral("pla_bedrag_3")));
    refused("largest 64-bit amount", "922337203685477.58", "",
            outOfRange.arg(QStringLiteral("922337203685477.58"), QStringLiteral("pla_bedrag_3")));
    refused("smallest 64-bit amount", "0", "-922337203685477.5808",
            outOfRange.arg(QStringLiteral("-922337203685477.5808"), QStringLiteral("pla_bedrag_4")));
    refused("beyond 64 bits", "99999999999999999999", "",
            outOfRange.arg(QStringLiteral("99999999999999999999"), QStringLiteral("pla_bedrag_3")));
    // Each part fits its own column, but 9999999999999.99 + 0.01 = 10000000000000 does not fit the
    // total, so the error names pla_bedrag with the summed value.
    refused("sum beyond what the total holds", "9999999999999.99", "0.01",
            outOfRange.arg(QStringLiteral("10000000000000"), QStringLiteral("pla_bedrag")));
    // An empty s leaves pla_bedrag_4 null, and the total equals p alone.
    booked("largest amount stored exactly", "9999999999999.99", "",
           {9999999999999.99, QVariant(), 9999999999999.99});
    // -9999999999999.99 + 9999999999999.98 gives a stored total of -0.01.
    booked("negative amounts add up", "-9999999999999.99", "9999999999999.98",
           {-9999999999999.99, 9999999999999.98, -0.01});
    // Each part is rounded to the column before the sum, so the stored total is the sum of the stored
    // parts.
    booked("parts rounded before they are added", "0.005", "0.005", {0.01, 0.01, 0.02});
    booked("ordinary amounts", "12.50", "3.25", {12.5, 3.25, 15.75});
}

void TestRideValues::amountsFitTheirColumnOrRefuseTheOrder() {
    QFETCH(QString, p);
    QFETCH(QString, s);
    QFETCH(QString, error);
    QFETCH(QVariantList, stored);

    // A plain summer pick-up time, so that only the amounts decide the outcome.
    const bool accepted = b->book(p, s, QStringLiteral("2010-06-15T14:30"));
    if (!error.isEmpty()) {
        QVERIFY(!accepted);
        // Exactly two log lines, the order and then the error, and an empty planning table, show
        // that a refused order leaves no partial row.
        QCOMPARE(b->logTexts(), QStringList({QStringLiteral(" - order: 11"), error}));
        QCOMPARE(b->database.scalar(QStringLiteral("select count(*) from planning")).toInt(), 0);
        return;
    }
    QVERIFY2(accepted, qPrintable(b->logTexts().join(QLatin1Char('\n'))));
    const QVariantMap row = ride();
    const char *columns[] = {"pla_bedrag_3", "pla_bedrag_4", "pla_bedrag"};
    for (int i = 0; i < 3; ++i) {
        const QVariant actual = row.value(QString::fromLatin1(columns[i]));
        // A null expectation means the column must itself be null, and any other value is compared
        // as a double.
        if (stored[i].isNull())
            QVERIFY2(actual.isNull(), columns[i]);
        else
            QCOMPARE(actual.toDouble(), stored[i].toDouble());
    }
}

void TestRideValues::pickUpTimeIsStoredAsWritten_data() {
    QTest::addColumn<QString>("pickUp");
    QTest::addColumn<QString>("stored");
    QTest::newRow("hour skipped in spring") << u"2010-03-28T02:30:00"_s << u"2010-03-28 02:30:00.000"_s;
    QTest::newRow("hour after it") << u"2010-03-28T03:30:00"_s << u"2010-03-28 03:30:00.000"_s;
    QTest::newRow("hour repeated in autumn") << u"2010-10-31T02:30:00"_s << u"2010-10-31 02:30:00.000"_s;
    // The +02:00 offset is dropped, so 14:30 is stored as 14:30 and not converted.
    QTest::newRow("zone offset ignored") << u"2010-06-15T14:30:00+02:00"_s << u"2010-06-15 14:30:00.000"_s;
    // An empty preferred instant stores 1899-12-30 00:00, unlike the invalid moment tested further
    // down, which is refused.
    QTest::newRow("no pick-up time is day zero") << QString() << u"1899-12-30 00:00:00.000"_s;
}

void TestRideValues::pickUpTimeIsStoredAsWritten() {
    QFETCH(QString, pickUp);
    QFETCH(QString, stored);
    QVERIFY2(b->book(QStringLiteral("1"), QString(), pickUp), qPrintable(b->logTexts().join(u'\n')));
    // As text, so that no local date-time of the reading side can shift it; SQLite keeps the
    // milliseconds in its text, PostgreSQL leaves them out.
    const QVariantMap row =
        b->database.row(QStringLiteral("select cast(pla_datum as varchar(30)) as datum, cast(pla_tijdstip as "
                                       "varchar(30)) as tijdstip from planning"));
    // The first 19 characters cover date and time to the second, for example "2010-03-28
    // 02:30:00".
    QCOMPARE(row.value(QStringLiteral("datum")).toString().left(19), stored.left(19));
    QCOMPARE(row.value(QStringLiteral("tijdstip")).toString().left(19), stored.left(19));
}

void TestRideValues::amountsIntoIntegersNeverWrap_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("error"); // empty when it fits
    QTest::addColumn<int>("integer");
    const QString message = QStringLiteral("Waarde '%1' valt buiten het bereik van veld '%2'");
    // 21474836417 is above the 32-bit maximum 2147483647.
    QTest::newRow("beyond 32 bits") << u"21474836417"_s << message.arg(u"21474836417"_s, u"pla_bedrag_3"_s)
                                    << 0;
    // Its integer part fits, but rounding half away from zero gives 2147483648, one past the
    // maximum, so it is refused.
    QTest::newRow("rounds beyond 32 bits")
        << u"2147483647.5"_s << message.arg(u"2147483647.5"_s, u"pla_bedrag_3"_s) << 0;
    // 2147483647.49 rounds down to exactly the maximum.
    QTest::newRow("largest") << u"2147483647.49"_s << QString() << 2147483647;
    // Written as -2147483647 - 1 because 2147483648 does not fit an int before the minus is
    // applied.
    QTest::newRow("smallest") << u"-2147483648"_s << QString() << -2147483647 - 1;
    QTest::newRow("half away from zero") << u"-2.5"_s << QString() << -3;
}

// Orders do not take this road today; the field rules must still never wrap.
void TestRideValues::amountsIntoIntegersNeverWrap() {
    QFETCH(QString, amount);
    QFETCH(QString, error);
    QFETCH(int, integer);
    RideQuery &rit = b->booking.database.RIT;
    // Each step must throw nothing, which thrownMessage reports as "(no error)".
    QCOMPARE(thrownMessage([&] { openNewRow(); }), QStringLiteral("(no error)"));
    QCOMPARE(thrownMessage([&] { rit.setText(u"pla_bedrag_3", amount); }), QStringLiteral("(no error)"));

    // Read as an integer, and set into an integer column.
    qint32 read = 0;
    const QString readError = thrownMessage([&] { read = rit.integer(u"pla_bedrag_3"); });
    // The value goes through currency() into the integer column pla_vip. A failure there gives the
    // same message, with pla_vip as the field name.
    const QString setError =
        thrownMessage([&] { rit.setCurrency(u"pla_vip", rit.currency(u"pla_bedrag_3")); });
    if (!error.isEmpty()) {
        QCOMPARE(readError, error);
        QCOMPARE(setError, QString(error).replace(u"pla_bedrag_3"_s, u"pla_vip"_s));
        return;
    }
    QCOMPARE(readError, QStringLiteral("(no error)"));
    QCOMPARE(setError, QStringLiteral("(no error)"));
    QCOMPARE(read, integer);
    // Posting and reading back through the bridge's own connection shows that the value reached
    // the file unchanged.
    QCOMPARE(thrownMessage([&] { rit.post(); }), QStringLiteral("(no error)"));
    QCOMPARE(ride().value(QStringLiteral("pla_vip")).toInt(), integer);
}

void TestRideValues::invalidMomentIsRefusedNotDayZero() {
    RideQuery &rit = b->booking.database.RIT;
    QCOMPARE(thrownMessage([&] { openNewRow(); }), QStringLiteral("(no error)"));
    // 02:30 on 28 March 2010 does not exist in this zone, so the setter throws. The field stays
    // null rather than falling back to day zero.
    QCOMPARE(
        thrownMessage([&] { rit.setDateTime(u"pla_datum", QDateTime(QDate(2010, 3, 28), QTime(2, 30))); }),
        QStringLiteral("RIT: ongeldige datum-tijd voor veld 'pla_datum'"));
    QVERIFY(rit.isNull(u"pla_datum"));
}

// Runs without a GUI event loop, as the tests only use the database and Qt's core types.
QTEST_GUILESS_MAIN(TestRideValues)
#include "test_ridevalues.moc"
