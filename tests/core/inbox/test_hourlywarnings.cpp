/*
 * Checks HourlyWarnings. The first `due` for a key is true. After that it is false until a full
 * hour has passed, true again at once after `clear`, and true when the clock has gone back. Each
 * key is tracked on its own.
 */
#include "core/inbox/hourlywarnings.h"

#include "fakeclock.h"

#include <QTest>

class TestHourlyWarnings : public QObject {
    Q_OBJECT

private slots:
    void saidOnceAnHourWhileTheCauseLasts_data();
    void saidOnceAnHourWhileTheCauseLasts();
    void keysAreIndependent();
};

void TestHourlyWarnings::saidOnceAnHourWhileTheCauseLasts_data() {
    QTest::addColumn<qint64>("laterMs");
    QTest::addColumn<bool>("clearedBetween");
    QTest::addColumn<bool>("dueAgain");
    QTest::newRow("at once") << qint64(0) << false << false;
    // 3599000 ms is one second short of the hour of 3600000 ms.
    QTest::newRow("a second short of the hour") << qint64(3599000) << false << false;
    QTest::newRow("after the hour") << qint64(3600000) << false << true;
    QTest::newRow("cause gone and back") << qint64(1000) << true << true;
    // A clock set back a minute does not hold the warning back for another hour.
    QTest::newRow("clock set back") << qint64(-60000) << false << true;
}

void TestHourlyWarnings::saidOnceAnHourWhileTheCauseLasts() {
    QFETCH(qint64, laterMs);
    QFETCH(bool, clearedBetween);
    QFETCH(bool, dueAgain);
    FakeClock clock;
    HourlyWarnings warnings(clock);
    QVERIFY(warnings.due(QStringLiteral("outbox")));
    if (clearedBetween)
        warnings.clear(QStringLiteral("outbox"));
    clock.advanceMs(laterMs);
    QCOMPARE(warnings.due(QStringLiteral("outbox")), dueAgain);
}

void TestHourlyWarnings::keysAreIndependent() {
    FakeClock clock;
    HourlyWarnings warnings(clock);
    QVERIFY(warnings.due(QStringLiteral("backup:/in/a.xml")));
    QVERIFY(warnings.due(QStringLiteral("backup:/in/b.xml")));
    // Half an hour keeps both keys quiet. Clearing b makes only b due again, while a stays quiet.
    clock.advanceMs(30 * 60 * 1000);
    QVERIFY(!warnings.due(QStringLiteral("backup:/in/a.xml")));
    warnings.clear(QStringLiteral("backup:/in/b.xml"));
    QVERIFY(!warnings.due(QStringLiteral("backup:/in/a.xml")));
    QVERIFY(warnings.due(QStringLiteral("backup:/in/b.xml")));
}

QTEST_GUILESS_MAIN(TestHourlyWarnings)
#include "test_hourlywarnings.moc"
