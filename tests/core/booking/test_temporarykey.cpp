/*
 * Checks TemporaryKeys, which builds ride keys from a clock reading and a number drawn below 1000.
 * unique() hands out a key that it has not given before within the same second and that a
 * stored-key check, when one is set, does not report as stored; once all numbers of a second are
 * used it waits for the next second through the pause callback. any() returns a key without
 * reserving it. A scripted random source and a fake clock make every key exact, and the pause
 * callbacks move that clock forward.
 */
#include "core/booking/temporarykey.h"
#include "core/platform/randomsource.h"
#include "core/platform/rvxerror.h"

#include "fakeclock.h"

#include <QTest>

namespace {

// Hands out the numbers it was given, then repeats the last one forever.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(QList<int> numbers)
        : numbers_(std::move(numbers)) {}
    // The last number is kept, so a test can draw without end, and a list of one number gives that
    // number on every draw.
    int below1000() override { return numbers_.size() > 1 ? numbers_.takeFirst() : numbers_.constFirst(); }

private:
    QList<int> numbers_;
};

} // namespace

class TestTemporaryKey : public QObject {
    Q_OBJECT

private slots:
    void hasTheDocumentedForm_data();
    void hasTheDocumentedForm();
    void drawsAgainWhenANumberRepeatsWithinTheSecond();
    void aNewSecondFreesTheNumbers();
    void waitsForTheNextSecondWhenAllNumbersAreTaken();
    void keysForDefaultsAreNotReserved();
    void keysStoredBeforeAreNotHandedOut_data();
    void keysStoredBeforeAreNotHandedOut();
    void storedCheckFailureReachesTheBooking();
    void keysOfABatchAreAskedAboutTogether_data();
    void keysOfABatchAreAskedAboutTogether();
};

void TestTemporaryKey::hasTheDocumentedForm_data() {
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("key");
    // The rows fix the key's exact text; the drawn number ends the key without padding, so the
    // keys here run from 18 to 22 characters.
    QTest::newRow("example") << QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)) << 42
                             << QStringLiteral("P2026120914050712742");
    QTest::newRow("shortest") << QDateTime(QDate(2027, 1, 3), QTime(0, 0, 0)) << 0
                              << QStringLiteral("P20270103000000100");
    QTest::newRow("longest") << QDateTime(QDate(2027, 11, 30), QTime(23, 59, 59)) << 999
                             << QStringLiteral("P202711302359591159999");
}

void TestTemporaryKey::hasTheDocumentedForm() {
    QFETCH(QDateTime, at);
    QFETCH(int, number);
    QFETCH(QString, key);
    FakeClock clock(at);
    ScriptedRandom random({number});
    TemporaryKeys keys(clock, random);
    // With a single number and nothing taken yet, unique() and any() give the same key.
    QCOMPARE(keys.unique(), key);
    QCOMPARE(keys.any(), key);
    QVERIFY(key.size() <= 22);
}

void TestTemporaryKey::drawsAgainWhenANumberRepeatsWithinTheSecond() {
    FakeClock clock(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)));
    // The first key takes 42, so the two further 42s are drawn again within the same second until
    // 7 comes up.
    ScriptedRandom random({42, 42, 42, 7});
    TemporaryKeys keys(clock, random);
    QCOMPARE(keys.unique(), QStringLiteral("P2026120914050712742"));
    QCOMPARE(keys.unique(), QStringLiteral("P202612091405071277"));
}

void TestTemporaryKey::aNewSecondFreesTheNumbers() {
    FakeClock clock(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)));
    ScriptedRandom random({42});
    TemporaryKeys keys(clock, random);
    QCOMPARE(keys.unique(), QStringLiteral("P2026120914050712742"));
    // Once the clock reaches the next second, 42 can be used again.
    clock.advanceMs(1000);
    QCOMPARE(keys.unique(), QStringLiteral("P2026120914050812842"));
}

void TestTemporaryKey::waitsForTheNextSecondWhenAllNumbersAreTaken() {
    // The clock starts 250 ms into the second and every draw returns 5, yet the loop expects 1000
    // distinct keys from this one second with no pause.
    FakeClock clock(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7, 250)));
    ScriptedRandom random({5});
    int paused = 0;
    TemporaryKeys keys(clock, random, [&](int ms) {
        paused += ms;
        clock.advanceMs(ms);
    });
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(keys.unique());
    QCOMPARE(seen.size(), 1000);
    QCOMPARE(paused, 0);
    const QString next = keys.unique();
    // The 1001st key waits, through the callback, for the 750 ms left in the second and then takes
    // 5 again in the new second.
    QCOMPARE(paused, 750);
    QCOMPARE(next, QStringLiteral("P202612091405081285"));
}

void TestTemporaryKey::keysForDefaultsAreNotReserved() {
    FakeClock clock(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)));
    ScriptedRandom random({42});
    TemporaryKeys keys(clock, random);
    // any() does not reserve its number, so unique() can still hand out the same key afterwards.
    QCOMPARE(keys.any(), QStringLiteral("P2026120914050712742"));
    QCOMPARE(keys.unique(), QStringLiteral("P2026120914050712742"));
}

void TestTemporaryKey::keysStoredBeforeAreNotHandedOut_data() {
    QTest::addColumn<QList<int>>("drawn");
    QTest::addColumn<bool>("wholeSecondStored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("paused");
    // The check is asked about one key at a time here and a stored key is drawn again; in the
    // second row the stored 42 is asked about once although it is drawn three times, and in the
    // third row every key of the second is stored, so the 750 ms wait follows.
    QTest::newRow("one stored key is drawn again")
        << QList<int>{42, 7} << false << QStringLiteral("P202612091405071277") << 0;
    QTest::newRow("a stored number is not asked twice in its second")
        << QList<int>{42, 42, 42, 8} << false << QStringLiteral("P202612091405071278") << 0;
    QTest::newRow("every key of the second stored: the next second")
        << QList<int>{5} << true << QStringLiteral("P202612091405081285") << 750;
}

void TestTemporaryKey::keysStoredBeforeAreNotHandedOut() {
    QFETCH(QList<int>, drawn);
    QFETCH(bool, wholeSecondStored);
    QFETCH(QString, key);
    QFETCH(int, paused);
    FakeClock clock(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7, 250)));
    ScriptedRandom random(drawn);
    int pausedMs = 0;
    TemporaryKeys keys(clock, random, [&](int ms) {
        pausedMs += ms;
        clock.advanceMs(ms);
    });
    const QString second = QStringLiteral("P20261209140507127");
    QStringList asked;
    keys.setStoredCheck([&](const QStringList &candidates) {
        const QString &candidate = candidates.constFirst();
        asked.append(candidate);
        // Reports 1 for the 42 key of this second, or for every key of it when wholeSecondStored
        // is set; keys of any other second are never reported.
        return candidate.startsWith(second) && (wholeSecondStored || candidate == second + u"42") ? 1 : 0;
    });

    QCOMPARE(keys.unique(), key);
    QCOMPARE(pausedMs, paused);
    // The key handed out must be the last one asked about, and no key may be asked about twice.
    QCOMPARE(asked.constLast(), key);
    QCOMPARE(QSet<QString>(asked.cbegin(), asked.cend()).size(), asked.size());
}

void TestTemporaryKey::storedCheckFailureReachesTheBooking() {
    FakeClock clock(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)));
    ScriptedRandom random({42});
    TemporaryKeys keys(clock, random);
    // A failing check is not swallowed: both the single form and the batch form of unique pass the
    // RvxError on.
    keys.setStoredCheck([](const QStringList &) -> int { throw RvxError(QStringLiteral("database weg")); });
    QVERIFY_THROWS_EXCEPTION(RvxError, keys.unique());
    QVERIFY_THROWS_EXCEPTION(RvxError, keys.unique(3));
}

void TestTemporaryKey::keysOfABatchAreAskedAboutTogether_data() {
    const QString second = QStringLiteral("P20261209140507127");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<QStringList>>("asked");
    const QStringList drawn{second + u"1", second + u"2", second + u"3"};
    // With nothing stored, the three drawn keys are asked about in a single question.
    QTest::newRow("none stored: one question") << QString() << drawn << QList<QStringList>{drawn};
    // Only then is each asked about, and the stored one drawn again.
    QTest::newRow("one stored: drawn again")
        << second + u"2" << QStringList{second + u"1", second + u"4", second + u"3"}
        << QList<QStringList>{drawn, {drawn[0]}, {drawn[1]}, {second + u"4"}, {drawn[2]}};
}

void TestTemporaryKey::keysOfABatchAreAskedAboutTogether() {
    QFETCH(QString, stored);
    QFETCH(QStringList, expected);
    QFETCH(QList<QStringList>, asked);
    FakeClock clock(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)));
    ScriptedRandom random({1, 2, 3, 4});
    TemporaryKeys keys(clock, random);
    QList<QStringList> questions;
    keys.setStoredCheck([&](const QStringList &candidates) {
        // Answers with how many of the asked keys equal stored.
        questions.append(candidates);
        return int(candidates.count(stored));
    });
    // The key drawn again takes the stored key's place, so the order stays 1, 4, 3, and 4 is asked
    // about before 3.
    QCOMPARE(keys.unique(3), expected);
    QCOMPARE(questions, asked);
}

QTEST_GUILESS_MAIN(TestTemporaryKey)
#include "test_temporarykey.moc"
