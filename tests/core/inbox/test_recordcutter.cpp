/*
 * Checks the cutting of order text into records. `recordcutter::cut` is compared against
 * `recordcutter::cutLiterally`. Both receive the text and two callbacks: one called for each
 * complete record, one for each record cut off by the next start marker. Both return an `Outcome`.
 * Table rows pin the fast cut to expected results, and the literal cut must then match it exactly.
 * A random test compares the two cuts on many texts built from marker fragments.
 */
#include "core/inbox/recordcutter.h"

#include <QRandomGenerator>
#include <QTest>

using recordcutter::Outcome;

namespace {

// Collects what the callbacks report, in call order, together with the returned outcome.
struct Cut {
    QStringList records;
    QStringList unfinished;
    Outcome outcome;

    // The defaulted comparison covers all three fields, so both the order of reports and the
    // outcome must agree.
    bool operator==(const Cut &) const = default;
    // Only the reported pieces, joined by '|', go into the failure message; the outcome is not
    // printed.
    QString describe() const {
        return QStringLiteral("records: ") + records.join(u'|') + QStringLiteral("\nunfinished: ") +
               unfinished.join(u'|');
    }
};

Cut cutFast(const QString &text) {
    Cut c;
    // `toString` copies each view, so the stored strings do not depend on the text the view points
    // into.
    c.outcome = recordcutter::cut(
        text, [&c](QStringView r) { c.records.append(r.toString()); },
        [&c](QStringView u) { c.unfinished.append(u.toString()); });
    return c;
}

Cut cutLiteral(const QString &text) {
    Cut c;
    c.outcome = recordcutter::cutLiterally(
        text, [&c](QStringView r) { c.records.append(r.toString()); },
        [&c](QStringView u) { c.unfinished.append(u.toString()); });
    return c;
}

} // namespace

class TestRecordCutter : public QObject {
    Q_OBJECT

private slots:
    void cutsRecords_data();
    void cutsRecords();
    void agreesWithTheLiteralRuleOnRandomText();
};

void TestRecordCutter::cutsRecords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("records");
    // The bool column is true when the returned outcome is `UnfinishedRecord`.
    QTest::addColumn<QStringList>("unfinishedRecords"); // cut off by the start of the next record
    QTest::addColumn<bool>("unfinished");
    const QString a = QStringLiteral("<order_exchange><orderId>1</orderId></order_exchange>");
    const QString b = QStringLiteral("<order_exchange><orderId>2</orderId></order_exchange>");
    const QString head = QStringLiteral("<exchanges version=\"3.0\">\r\n");
    const QString tail = QStringLiteral("</exchanges>\r\n");

    QTest::newRow("none") << head + tail << QStringList() << QStringList() << false;
    QTest::newRow("two in file order") << head + a + b + tail << QStringList{a, b} << QStringList() << false;
    // The second copy of `a` is removed and not reported again.
    QTest::newRow("identical twice is handled once")
        << head + a + b + a + tail << QStringList{a, b} << QStringList() << false;
    // Text that ends inside a record reports nothing and sets the unfinished outcome.
    QTest::newRow("unfinished") << head + QStringLiteral("<order_exchange><orderId>1") << QStringList()
                                << QStringList() << true;
    QTest::newRow("complete then unfinished")
        << head + a + QStringLiteral("\r\n<order_exchange>") << QStringList{a} << QStringList() << true;
    // An end marker before any start stops the cut, so the complete `a` after it is never
    // reported.
    QTest::newRow("end marker before start")
        << QStringLiteral("</order_exchange>") + a << QStringList() << QStringList() << true;
    // A stray end marker stops the cut too, so `b` is not reported.
    QTest::newRow("stray end marker after a record")
        << a + QStringLiteral(" </order_exchange> ") + b << QStringList{a} << QStringList() << true;
    // Here only a repeat of `a` follows the stray marker, and removing it leaves the outcome
    // finished.
    QTest::newRow("stray end marker before a repeat only")
        << a + QStringLiteral("</order_exchange>") + a << QStringList{a} << QStringList() << false;
    // Markers match exactly, so a different case, or a start tag with attributes, yields no
    // record.
    QTest::newRow("markers are case-sensitive")
        << QStringLiteral("<Order_Exchange>x</Order_Exchange>") << QStringList() << QStringList() << false;
    QTest::newRow("attributes are no marker") << QStringLiteral("<order_exchange id=\"1\">x</order_exchange>")
                                              << QStringList() << QStringList() << false;
    // A record keeps the line breaks inside it; the CR LF after its end marker is not part of it.
    QTest::newRow("lines kept inside a record")
        << QStringLiteral("<order_exchange>\r\n<a>1</a>\r\n</order_exchange>\r\n")
        << QStringList{QStringLiteral("<order_exchange>\r\n<a>1</a>\r\n</order_exchange>")} << QStringList()
        << false;
    // Removing the first record joins "<order_" and "exchange>" into a new start marker.
    QTest::newRow("removal forms a new marker")
        << QStringLiteral("<order_") + a + QStringLiteral("exchange>x") + b << QStringList{a, b}
        << QStringList{QStringLiteral("<order_exchange>x")} << false;
    // The start marker formed by the removal finds an end marker, so it is reported as a second
    // complete record.
    QTest::newRow("removal forms a new record")
        << QStringLiteral("<order_") + a + QStringLiteral("exchange>x</order_exchange>")
        << QStringList{a, QStringLiteral("<order_exchange>x</order_exchange>")} << QStringList() << false;
    // A record without its end marker must not swallow the one after it.
    QTest::newRow("unfinished record between two")
        << a + QStringLiteral("\r\n<order_exchange><orderId>9\r\n") + b << QStringList{a, b}
        << QStringList{QStringLiteral("<order_exchange><orderId>9\r\n")} << false;
    // Each start marker that meets the next start before an end is reported as unfinished on its
    // own.
    QTest::newRow("two unfinished records before one")
        << QStringLiteral("<order_exchange>x<order_exchange>y") + a << QStringList{a}
        << QStringList{QStringLiteral("<order_exchange>x"), QStringLiteral("<order_exchange>y")} << false;
    // After a stray end marker, the unfinished record runs into the next one, and the cut ends as
    // unfinished without reporting it.
    QTest::newRow("unfinished record after a stray end marker ends the file")
        << a + QStringLiteral("</order_exchange><order_exchange>x") + b << QStringList{a} << QStringList()
        << true;
    // The repeat of `a` left with the first one, so "<order_exchange>y" runs on to the end of the text.
    QTest::newRow("unfinished record before a repeat")
        << QStringLiteral("<order_exchange>x") + a + QStringLiteral("<order_exchange>y") + a << QStringList{a}
        << QStringList{QStringLiteral("<order_exchange>x")} << true;
    // Both bare start markers fall away with the repeat of `a`, and the text ends unfinished with
    // nothing reported as cut off.
    QTest::newRow("two unfinished records before a repeat")
        << a + QStringLiteral("<order_exchange><order_exchange>") + a << QStringList{a} << QStringList()
        << true;
    // Removing the copies of the first record joins "<order_exchange>a</order_exchange>" once more, a
    // copy of the second, so the start marker after the stray end marker is gone with it.
    QTest::newRow("copy formed by removals")
        << QStringLiteral(
               "<order_exchange>b</order_exchange><order_exchange>a</order_exchange><order_exchange></"
               "order_exchange></order_exchange><order_exchange><order_exchange>b</order_exchange>a<order_"
               "exchange>b</order_exchange></order_exchange><order_exchange></order_exchange><order_"
               "exchange></order_exchange>")
        << QStringList{QStringLiteral("<order_exchange>b</order_exchange>"),
                       QStringLiteral("<order_exchange>a</order_exchange>"),
                       QStringLiteral("<order_exchange></order_exchange>")}
        << QStringList() << false;
    // Removing the repeat of `a` joins "y" and "z" into one complete record.
    QTest::newRow("unfinished record before a repeat with a record after it")
        << a + QStringLiteral("<order_exchange>y") + a + QStringLiteral("z</order_exchange>")
        << QStringList{a, QStringLiteral("<order_exchange>yz</order_exchange>")} << QStringList() << false;
}

void TestRecordCutter::cutsRecords() {
    QFETCH(QString, text);
    QFETCH(QStringList, records);
    QFETCH(QStringList, unfinishedRecords);
    QFETCH(bool, unfinished);
    // The expected values check the fast cut; the literal cut is then held to the same result.
    const Cut fast = cutFast(text);
    QCOMPARE(fast.records, records);
    QCOMPARE(fast.unfinished, unfinishedRecords);
    QCOMPARE(fast.outcome == Outcome::UnfinishedRecord, unfinished);
    const Cut literal = cutLiteral(text);
    QVERIFY2(literal == fast, qPrintable(literal.describe()));
}

// Text built from marker pieces, so joins, nesting and repeats happen often.
void TestRecordCutter::agreesWithTheLiteralRuleOnRandomText() {
    // The fragments include split halves of both markers, so joining them can form markers the
    // text did not contain.
    const QStringList pieces = {QStringLiteral("<order_exchange>"),
                                QStringLiteral("</order_exchange>"),
                                QStringLiteral("<order_"),
                                QStringLiteral("exchange>"),
                                QStringLiteral("</"),
                                QStringLiteral("<"),
                                QStringLiteral("a"),
                                QStringLiteral("b"),
                                QStringLiteral("\r\n"),
                                QStringLiteral("order_exchange>")};
    // A fixed seed makes every run generate the same texts, so a failure can be repeated.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // The upper bound is exclusive, so each text has 1 to 13 fragments.
        const int count = random.bounded(1, 14);
        for (int i = 0; i < count; ++i)
            text += pieces.at(random.bounded(int(pieces.size())));
        const Cut fast = cutFast(text);
        const Cut literal = cutLiteral(text);
        // On a mismatch, the message shows the generated text and both results, to reproduce the
        // case.
        QVERIFY2(fast == literal, qPrintable(text + QStringLiteral("\nfast: ") + fast.describe() +
                                             QStringLiteral("\nliteral: ") + literal.describe()));
    }
}

QTEST_GUILESS_MAIN(TestRecordCutter)
#include "test_recordcutter.moc"
