// Orders that meet a database locked by another program wait for it, unanswered, while the window goes on
// handling its events; once the lock is gone every order is booked and answered exactly once. Runs on
// SQLite and on PostgreSQL, with the scans driven from the event loop as the program drives them.
#include "core/delivery/signsoflife.h"

#include "bookingbridge.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Counting random numbers: every order gets a key of its own.
struct Bridge : BookingBridge {
    explicit Bridge(TestDatabase::Kind kind)
        : BookingBridge(kind, ScriptedRandom(0, true)) {}
};

QByteArray order(int orderId) {
    return "<exchanges version=\"3.0\">\r\n<order_exchange>\r\n<receiver>VORTA01</receiver>\r\n"
           "<transport_order>\r\n<orderId>" +
           QByteArray::number(orderId) +
           "</orderId>\r\n<order_status><code>normal</code></order_status>\r\n</transport_order>\r\n"
           "</order_exchange>\r\n</exchanges>\r\n";
}

} // namespace

class TestLockedDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup() { bridge_.reset(); }

    void ordersWaitForTheLockAndAreBookedOnce();
    void rideWaitsWithItsJournalRow();

private:
    // Runs scans from the event loop, one every 100 ms, each five seconds later on the bridge's clock,
    // until `done` holds after a scan or `maxScans` have run. Meanwhile a 50 ms timer notes the longest
    // time the loop went without handling it.
    void scan(int maxScans, const std::function<bool()> &done = {});
    int count(const char *table) { return bridge_->count(table); }
    // The answers RVX reads; an answer staged for a ride that is not stored yet is a hidden temporary file.
    QStringList outbox() const {
        return bridge_->folder.list(QStringLiteral("out"))
            .filter(QRegularExpression(QStringLiteral("\\.xml$")));
    }

    std::unique_ptr<Bridge> bridge_;
    qint64 longestGapMs_ = 0;
};

void TestLockedDatabase::init() {
    QFETCH_GLOBAL(TestDatabase::Kind, backend);
    if (backend == TestDatabase::Kind::Postgres && !TestDatabase::postgresMissingReason().isEmpty())
        QSKIP(qPrintable(TestDatabase::postgresMissingReason()));
    bridge_ = std::make_unique<Bridge>(backend);
    QVERIFY2(bridge_->database.problem().isEmpty(), qPrintable(bridge_->database.problem()));
    longestGapMs_ = 0;
}

void TestLockedDatabase::scan(int maxScans, const std::function<bool()> &done) {
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(50);
    connect(&ticker, &QTimer::timeout, &loop,
            [&] { longestGapMs_ = std::max(longestGapMs_, sinceTick.restart()); });
    int scans = 0;
    QTimer scanner;
    scanner.setInterval(100);
    connect(&scanner, &QTimer::timeout, &loop, [&] {
        bridge_->clock.advanceMs(5000);
        bridge_->poller.RVXControllerTimer();
        if (++scans == maxScans || (done && done()))
            loop.quit();
    });
    sinceTick.start();
    ticker.start();
    scanner.start();
    loop.exec();
}

void TestLockedDatabase::ordersWaitForTheLockAndAreBookedOnce() {
    for (int orderId = 1; orderId <= 5; ++orderId)
        bridge_->folder.write(QStringLiteral("in/order-%1.xml").arg(orderId), order(orderId));
    QVERIFY(bridge_->database.holdWriteLock());

    scan(12);                          // a minute on the bridge's clock
    QCOMPARE(outbox(), QStringList()); // none refused, none accepted
    QCOMPARE(count("planning"), 0);
    // Each waits in its claimed file.
    QCOMPARE(bridge_->folder.list(QStringLiteral("in")).filter(QStringLiteral(".rvxclaim")).size(), 5);

    QVERIFY(bridge_->database.releaseWriteLock());
    scan(40, [this] { return outbox().size() >= 5; });
    const QStringList answers = outbox();
    QCOMPARE(answers.size(), 5);
    QSet<QString> answered;
    for (const QString &name : answers) {
        const QStringList parts = name.split(u'_');
        QVERIFY2(parts.size() == 4 && parts.at(1) == QStringLiteral("1"), qPrintable(name));
        answered.insert(parts.at(2));
    }
    QCOMPARE(answered, (QSet<QString>{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("4"), QStringLiteral("5")}));
    QCOMPARE(count("planning"), 5);
    QCOMPARE(count("TRANSACTIES"), 5);
    // Each order is named once in the log, however often it was tried.
    QCOMPARE(bridge_->logTexts().filter(QStringLiteral(" - order: ")).size(), 5);

    // The 50 ms timer was never held up much longer than one lock wait of the database.
    QVERIFY2(longestGapMs_ < 500, qPrintable(QStringLiteral("window held for %1 ms").arg(longestGapMs_)));
}

// The ride is sent, but its journal row meets a locked table: the ride is rolled back with it, and the
// order waits (its key was handed out, so it is never refused) however long that takes; once the table is
// free the ride and its row are stored together and the order answered "1", once.
void TestLockedDatabase::rideWaitsWithItsJournalRow() {
    if (bridge_->database.kind() == TestDatabase::Kind::Sqlite)
        QSKIP("SQLite locks the whole file: the ride could not be stored either");
    bridge_->folder.write(QStringLiteral("in/order-1.xml"), order(1));
    QVERIFY(bridge_->database.holdWriteLock(QStringLiteral("TRANSACTIES")));

    scan(80); // more than six minutes on the bridge's clock
    QCOMPARE(count("planning"), 0);
    QCOMPARE(outbox(), QStringList());
    QVERIFY2(bridge_->logTexts().filter(QStringLiteral("geweigerd")).isEmpty(),
             qPrintable(bridge_->logTexts().join(u'\n')));

    QVERIFY(bridge_->database.releaseWriteLock());
    scan(20, [this] { return !outbox().isEmpty(); });
    QCOMPARE(outbox().size(), 1);
    QVERIFY2(outbox().constFirst().startsWith(QStringLiteral("Vorta_1_1_")),
             qPrintable(outbox().constFirst()));
    QCOMPARE(count("planning"), 1);
    QCOMPARE(count("TRANSACTIES"), 1);
    QCOMPARE(bridge_->folder.list(QStringLiteral("in")), QStringList{SignsOfLife::folderName});
}

QTEST_GUILESS_MAIN(TestLockedDatabase)
#include "test_lockeddatabase.moc"
