// The service's status line: counts of today and the last error, after each scan.
#include "core/bridge/ordertally.h"
#include "core/bridge/servicestatus.h"
#include "fakeclock.h"

#include <QTest>

// line checks serviceStatusLine against a table. tallyStartsAgainEachDay checks that OrderTally
// counts only the current day.
class TestServiceStatus : public QObject {
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void tallyStartsAgainEachDay();
};

void TestServiceStatus::line_data() {
    QTest::addColumn<bool>("processing");
    QTest::addColumn<QDateTime>("lastScan");
    QTest::addColumn<int>("booked");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("lastError");
    QTest::addColumn<QString>("expected");
    // The scan time is shown as day-month and hours:minutes:seconds, giving "13-12 03:10:05".
    const QDateTime scan(QDate(2026, 12, 13), QTime(3, 10, 5));
    QTest::newRow("before the first scan") << true << QDateTime() << 0 << 0 << QString()
                                           << u"Nog geen scan, vandaag 0 geboekt en 0 geweigerd"_qs;
    QTest::newRow("after a scan") << true << scan << 3 << 1 << QString()
                                  << u"Laatste scan 13-12 03:10:05, vandaag 3 geboekt en 1 geweigerd"_qs;
    // The CR LF inside the error becomes one space, so the status stays on a single line.
    QTest::newRow("with an error on two lines")
        << true << scan << 0 << 2 << u"13-12 03:10:01 Kan niet\r\nverbinden"_qs
        << u"Laatste scan 13-12 03:10:05, vandaag 0 geboekt en 2 geweigerd, laatste fout: 13-12 03:10:01 Kan "
           u"niet "
           "verbinden"_qs;
    // A 300-character error is cut to 197 characters plus "...", which makes 200.
    QTest::newRow("a long error is cut")
        << true << scan << 0 << 0 << QString(300, u'x')
        << u"Laatste scan 13-12 03:10:05, vandaag 0 geboekt en 0 geweigerd, laatste fout: "_qs +
               QString(197, u'x') + u"..."_qs;
    // Nothing would ever change the line, so it says why.
    QTest::newRow("processing off")
        << false << QDateTime() << 0 << 0 << QString()
        << u"Verwerking staat uit (RVX_Controle), nog geen scan, vandaag 0 geboekt en 0 "
           "geweigerd"_qs;
}

void TestServiceStatus::line() {
    QFETCH(bool, processing);
    QFETCH(QDateTime, lastScan);
    QFETCH(int, booked);
    QFETCH(int, refused);
    QFETCH(QString, lastError);
    QFETCH(QString, expected);
    QCOMPARE(serviceStatusLine(processing, lastScan, booked, refused, lastError), expected);
}

void TestServiceStatus::tallyStartsAgainEachDay() {
    // The clock starts two seconds before midnight.
    FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 58)));
    OrderTally tally(clock);
    tally.count(u"1"_qs);
    tally.count(u"2"_qs);
    tally.count(u"1"_qs);
    // Code "2" is a refusal, as the checks after midnight show. The other three calls add up to
    // two booked.
    tally.count(QString()); // answered by an older version, which did not record the code
    QCOMPARE(tally.bookedToday(), 2);
    QCOMPARE(tally.refusedToday(), 1);

    // Past midnight the counts read zero even before the next order arrives.
    clock.advanceMs(3000);
    QCOMPARE(tally.bookedToday(), 0);
    QCOMPARE(tally.refusedToday(), 0);
    // The first count of the new day starts from zero and is a refusal.
    tally.count(u"2"_qs);
    QCOMPARE(tally.bookedToday(), 0);
    QCOMPARE(tally.refusedToday(), 1);
}

QTEST_GUILESS_MAIN(TestServiceStatus)
#include "test_servicestatus.moc"
