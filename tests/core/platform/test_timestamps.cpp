/*
 * Checks that timestamps::compact and timestamps::dayAndTime give, in every case, the same text as
 * QDateTime::toString with the matching format. That lets the helpers be used wherever those
 * formats were used.
 */
#include "core/platform/timestamps.h"

#include <QTest>

// The stamps name files and keys and start log lines: they must be what the date formats wrote.
class TestTimestamps : public QObject {
    Q_OBJECT

private slots:
    void stampsAreWhatTheFormatsWrite_data();
    void stampsAreWhatTheFormatsWrite();
};

void TestTimestamps::stampsAreWhatTheFormatsWrite_data() {
    QTest::addColumn<QDateTime>("at");
    // The single-digit row tests zero padding, the three- and five-digit years test how the year
    // is widened, and the invalid QDateTime checks that both sides agree on it too.
    QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7, 42));
    QTest::newRow("midnight, first millisecond") << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 0));
    QTest::newRow("last millisecond of a year") << QDateTime(QDate(2027, 12, 31), QTime(23, 59, 59, 999));
    QTest::newRow("single digits everywhere") << QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6, 7));
    QTest::newRow("year of three digits") << QDateTime(QDate(999, 5, 6), QTime(7, 8, 9, 10));
    QTest::newRow("year of five digits") << QDateTime(QDate(10000, 5, 6), QTime(7, 8, 9, 10));
    QTest::newRow("invalid") << QDateTime();
}

void TestTimestamps::stampsAreWhatTheFormatsWrite() {
    QFETCH(QDateTime, at);
    QCOMPARE(timestamps::compact(at), at.toString(QStringLiteral("yyyyMMddhhmmss")));
    // With true as the second argument, three digits of milliseconds follow the seconds.
    QCOMPARE(timestamps::compact(at, true), at.toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    QCOMPARE(timestamps::dayAndTime(at), at.toString(QStringLiteral("dd-MM hh:mm:ss")));
}

QTEST_GUILESS_MAIN(TestTimestamps)
#include "test_timestamps.moc"
