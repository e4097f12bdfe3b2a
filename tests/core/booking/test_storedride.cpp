// A temporary key names one ride: across restarts and across bridges that share the database, and a
// look-up that finds several rides never attaches a journal row to one of them. On SQLite and PostgreSQL.
#include "core/booking/storedride.h"
#include "core/database/lookupquery.h"
#include "core/platform/rvxerror.h"

#include "bookingbridge.h"

#include <QTest>

namespace {

struct Bridge : BookingBridge {
    using BookingBridge::BookingBridge;

    // A ride stored by someone else under `key`; returns its pla_id.
    int storeForeignRide(const QString &key) {
        database.exec(
            QStringLiteral("INSERT INTO planning (pla_temp, pla_extern) VALUES ('%1', 999)").arg(key));
        return database.scalar(QStringLiteral("SELECT max(pla_id) FROM planning")).toInt();
    }
    // The key the booking draws first at this moment.
    QString firstKey() {
        ScriptedRandom same(42);
        return TemporaryKeys(clock, same).any();
    }
    bool book(const QByteArray &orderId) {
        const QString record =
            QStringLiteral("<order_exchange>\r\n<receiver>VORTA01</receiver>\r\n<transport_order>\r\n"
                           "<orderId>%1</orderId>\r\n<order_status><code>normal</code></order_status>\r\n"
                           "</transport_order>\r\n</order_exchange>")
                .arg(QString::fromLatin1(orderId));
        const bool accepted = booking.rides.VerwerkRit(record.split(QStringLiteral("\r\n"))).accepted;
        booking.rides.commitRides(); // as the delivery does before it answers
        return accepted;
    }
    int scalar(const QString &sql) { return database.scalar(sql).toInt(); }
};

} // namespace

class TestStoredRide : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup() { bridge_.reset(); }

    void lookUpByTemporaryKey_data();
    void lookUpByTemporaryKey();
    void keyStoredEarlierIsNotUsedAgain();
    void rideOfAnotherBridgeUnderTheSameKeyGetsNoJournalRow();
    void claimLostBeforeTheJournalRowStoresNothing();
    void claimLostAfterTheCommitSaysTheRideIsThere();

private:
    std::unique_ptr<Bridge> bridge_;
};

void TestStoredRide::init() {
    QFETCH_GLOBAL(TestDatabase::Kind, backend);
    if (backend == TestDatabase::Kind::Postgres && !TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    bridge_ = std::make_unique<Bridge>(backend);
    QVERIFY2(bridge_->database.problem().isEmpty(), qPrintable(bridge_->database.problem()));
}

void TestStoredRide::lookUpByTemporaryKey_data() {
    QTest::addColumn<int>("ridesUnderKey");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
}

void TestStoredRide::lookUpByTemporaryKey() {
    QFETCH(int, ridesUnderKey);
    const QString key = QStringLiteral("P2026120914050712742");
    bridge_->storeForeignRide(QStringLiteral("P2026120914050712743")); // a neighbour that must not count
    int id = 0;
    for (int i = 0; i < ridesUnderKey; ++i)
        id = bridge_->storeForeignRide(key);
    LookupQuery &lookup = bridge_->booking.database.ADOZoekLaatste;

    QCOMPARE(booking::ridesUnderKey(lookup, key), ridesUnderKey);
    if (ridesUnderKey == 1)
        QCOMPARE(lookup.integer(u"pla_id"), id);
    // Asked about together with keys nobody carries, and with the neighbour.
    QCOMPARE(booking::ridesUnderKeys(lookup, {QStringLiteral("P1"), key, QStringLiteral("P2")}),
             ridesUnderKey);
    QCOMPARE(booking::ridesUnderKeys(lookup, {key, QStringLiteral("P2026120914050712743")}),
             ridesUnderKey + 1);
    // More keys than one statement holds; the key opens the last, short part of the list.
    QStringList many;
    for (int i = 0; i < 70; ++i)
        many.append(QStringLiteral("P-none-%1").arg(i));
    many[64] = key;
    QCOMPARE(booking::ridesUnderKeys(lookup, many), ridesUnderKey);
}

// An earlier run, or another bridge, stored a ride under the very key this booking draws first.
void TestStoredRide::keyStoredEarlierIsNotUsedAgain() {
    const int foreign = bridge_->storeForeignRide(bridge_->firstKey());

    QVERIFY(bridge_->book("123"));

    QCOMPARE(bridge_->scalar(QStringLiteral("SELECT count(DISTINCT pla_temp) FROM planning")), 2);
    const int own = bridge_->scalar(QStringLiteral("SELECT pla_id FROM planning WHERE pla_extern = 123"));
    QVERIFY(own != foreign);
    QCOMPARE(bridge_->scalar(QStringLiteral("SELECT count(*) FROM TRANSACTIES")), 1);
    QCOMPARE(bridge_->scalar(QStringLiteral("SELECT tra_rit FROM TRANSACTIES")), own);
}

// Another bridge posts a ride under the same key between this booking's check and its own post: the
// journal row goes to this order's own ride, never to the other one.
void TestStoredRide::rideOfAnotherBridgeUnderTheSameKeyGetsNoJournalRow() {
    Bridge &bridge = *bridge_;
    int foreign = 0;
    bridge.booking.keys.setStoredCheck([&bridge, &foreign](const QStringList &keys) {
        foreign = bridge.storeForeignRide(keys.constFirst());
        return 0;
    });

    QVERIFY(bridge.book("123"));

    const int own = bridge.scalar(QStringLiteral("SELECT pla_id FROM planning WHERE pla_extern = 123"));
    QVERIFY(own != foreign);
    QCOMPARE(bridge.scalar(QStringLiteral("SELECT count(*) FROM TRANSACTIES")), 1);
    QCOMPARE(bridge.scalar(QStringLiteral("SELECT tra_rit FROM TRANSACTIES")), own);
}

// Another bridge took the record's file over just before the journal row: the ride goes back with it.
void TestStoredRide::claimLostBeforeTheJournalRowStoresNothing() {
    bridge_->booking.rides.setClaimCheck([] { throw ClaimLost(QStringLiteral("in/order.xml")); });
    try {
        bridge_->book("5");
        QFAIL("the lost claim was not reported");
    } catch (const ClaimLost &lost) {
        QVERIFY2(!lost.rideCommitted, "a ride taken back is no ride to check");
    }
    QCOMPARE(bridge_->scalar(QStringLiteral("select count(*) from planning")), 0);
    QCOMPARE(bridge_->scalar(QStringLiteral("select count(*) from TRANSACTIES")), 0);
}

// Found lost only after its journal row: the ride and its row stay. Committed on its own (a server), the
// delivery is told so, since the bridge that took the file over may have looked for the ride before the
// commit. On an SQLite file it commits with its group, which holds the file's turn until then: the other
// bridge's look-up comes after the commit, and there is nothing to tell.
void TestStoredRide::claimLostAfterTheCommitSaysTheRideIsThere() {
    int checks = 0;
    bridge_->booking.rides.setClaimCheck([&checks] {
        if (++checks == 2)
            throw ClaimLost(QStringLiteral("in/order.xml"));
    });
    bool told = false;
    try {
        bridge_->book("5");
    } catch (const ClaimLost &lost) {
        QVERIFY(lost.rideCommitted);
        told = true;
    }
    QCOMPARE(told, bridge_->database.kind() != TestDatabase::Kind::Sqlite);
    QCOMPARE(bridge_->scalar(QStringLiteral("select count(*) from planning")), 1);
    QCOMPARE(bridge_->scalar(QStringLiteral("select count(*) from TRANSACTIES")), 1);
}

QTEST_GUILESS_MAIN(TestStoredRide)
#include "test_storedride.moc"
