// On an SQLite file the rides of several bookings commit together: what another connection sees, what a
// booking that fails takes back with it, and that a group lost to a fault is said, never refused.
#include "core/delivery/bookingport.h"

#include "bookingbridge.h"

#include <QTest>

namespace {

enum class Between {
    Nothing,          // both bookings go through
    ClaimLost,        // the second booking's file was taken over just before its journal row
    ConnectionClosed, // the operator's connection test closed the connection between the two
    LockAtTheCommit,  // another program reads the file while the group commits
};

QString record(int orderId) {
    return QStringLiteral("<order_exchange>\r\n<receiver>VORTA01</receiver>\r\n<transport_order>\r\n"
                          "<orderId>%1</orderId>\r\n<order_status><code>normal</code></order_status>\r\n"
                          "</transport_order>\r\n</order_exchange>")
        .arg(orderId);
}

} // namespace

Q_DECLARE_METATYPE(Between)

class TestRideGroups : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { bridge_.reset(); }

    void ridesOfAGroupCommitTogether_data();
    void ridesOfAGroupCommitTogether();

private:
    int count(const char *table) { return bridge_->count(table); }
    Booked book(int orderId) { return bridge_->booking.rides.VerwerkRit(record(orderId), {}); }

    std::unique_ptr<BookingBridge> bridge_;
};

void TestRideGroups::init() {
    // The poller puts the booking into groups, as the program does.
    bridge_ = std::make_unique<BookingBridge>(TestDatabase::Kind::Sqlite);
    QVERIFY2(bridge_->database.problem().isEmpty(), qPrintable(bridge_->database.problem()));
}

void TestRideGroups::ridesOfAGroupCommitTogether_data() {
    QTest::addColumn<Between>("between");
    QTest::addColumn<bool>("secondWaits");     // the second booking waits rather than being booked
    QTest::addColumn<bool>("commitTakesBack"); // commitRides() says the group was taken back
    QTest::addColumn<QString>("stored");       // the orders with a ride and its journal row at the end
    QTest::newRow("both go through") << Between::Nothing << false << false << QStringLiteral("1,2");
    QTest::newRow("claim lost at the second") << Between::ClaimLost << true << false << QStringLiteral("1");
    QTest::newRow("connection closed between")
        << Between::ConnectionClosed << true << true << QStringLiteral("3");
    QTest::newRow("reader holds the commit up")
        << Between::LockAtTheCommit << false << true << QStringLiteral("3");
}

void TestRideGroups::ridesOfAGroupCommitTogether() {
    QFETCH(Between, between);
    QFETCH(bool, secondWaits);
    QFETCH(bool, commitTakesBack);
    QFETCH(QString, stored);
    const int rideCount = int(stored.count(u',')) + 1;
    booking::RideBooking &rides = bridge_->booking.rides;

    QVERIFY(book(1).accepted);
    // Not committed yet: another connection sees nothing of it.
    QCOMPARE(count("planning"), 0);

    int checks = 0;
    if (between == Between::ClaimLost)
        rides.setClaimCheck([&checks] {
            if (++checks == 1)
                throw ClaimLost(QStringLiteral("in/order.xml"));
        });
    if (between == Between::ConnectionClosed)
        bridge_->booking.database.ADO.close();
    bool waited = false;
    try {
        QVERIFY(book(2).accepted); // a group lost must never refuse the record
    } catch (const RecordWaits &) {
        waited = true;
    }
    QCOMPARE(waited, secondWaits);
    rides.setClaimCheck({});

    if (between == Between::LockAtTheCommit)
        QVERIFY(bridge_->database.exec(QStringLiteral("BEGIN")) &&
                bridge_->database.scalar(QStringLiteral("select count(*) from planning")).isValid());
    bool takenBack = false;
    try {
        rides.commitRides();
    } catch (const RecordWaits &) {
        takenBack = true;
    }
    if (between == Between::LockAtTheCommit)
        QVERIFY(bridge_->database.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(takenBack, commitTakesBack);
    QCOMPARE(count("planning"), takenBack ? 0 : rideCount);

    // Once the loss is said, the next booking goes into a new group.
    if (takenBack) {
        QVERIFY(book(3).accepted);
        rides.commitRides();
    }
    QCOMPARE(bridge_->database
                 .scalar(QStringLiteral("select group_concat(pla_extern) from (select p.pla_extern from "
                                        "planning p join TRANSACTIES t on t.tra_rit = p.pla_id order by 1)"))
                 .toString(),
             stored);
    QCOMPARE(count("planning"), rideCount);
    QCOMPARE(count("TRANSACTIES"), rideCount);
}

QTEST_GUILESS_MAIN(TestRideGroups)
#include "test_ridegroups.moc"
