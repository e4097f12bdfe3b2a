#include "core/inbox/recordcutter.h"

#include <QRandomGenerator>
#include <QTest>

using recordcutter::Outcome;

namespace {

struct Cut {
    QStringList records;
    Outcome outcome;
};

Cut cutFast(const QString &text) {
    Cut c;
    c.outcome = recordcutter::cut(text, [&c](QStringView r) { c.records.append(r.toString()); });
    return c;
}

Cut cutLiteral(const QString &text) {
    Cut c;
    c.outcome = recordcutter::cutLiterally(text, [&c](QStringView r) { c.records.append(r.toString()); });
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
    QTest::addColumn<bool>("unfinished");
    const QString a = QStringLiteral("<order_exchange><orderId>1</orderId></order_exchange>");
    const QString b = QStringLiteral("<order_exchange><orderId>2</orderId></order_exchange>");
    const QString head = QStringLiteral("<exchanges version=\"3.0\">\r\n");
    const QString tail = QStringLiteral("</exchanges>\r\n");

    QTest::newRow("none") << head + tail << QStringList() << false;
    QTest::newRow("two in file order") << head + a + b + tail << QStringList{a, b} << false;
    QTest::newRow("identical twice is handled once") << head + a + b + a + tail << QStringList{a, b} << false;
    QTest::newRow("unfinished") << head + QStringLiteral("<order_exchange><orderId>1") << QStringList()
                                << true;
    QTest::newRow("complete then unfinished")
        << head + a + QStringLiteral("\r\n<order_exchange>") << QStringList{a} << true;
    QTest::newRow("end marker before start")
        << QStringLiteral("</order_exchange>") + a << QStringList() << true;
    QTest::newRow("stray end marker after a record")
        << a + QStringLiteral(" </order_exchange> ") + b << QStringList{a} << true;
    QTest::newRow("stray end marker before a repeat only")
        << a + QStringLiteral("</order_exchange>") + a << QStringList{a} << false;
    QTest::newRow("markers are case-sensitive")
        << QStringLiteral("<Order_Exchange>x</Order_Exchange>") << QStringList() << false;
    QTest::newRow("attributes are no marker")
        << QStringLiteral("<order_exchange id=\"1\">x</order_exchange>") << QStringList() << false;
    QTest::newRow("lines kept inside a record")
        << QStringLiteral("<order_exchange>\r\n<a>1</a>\r\n</order_exchange>\r\n")
        << QStringList{QStringLiteral("<order_exchange>\r\n<a>1</a>\r\n</order_exchange>")} << false;
    // Removing the first record joins "<order_" and "exchange>" into a new start marker.
    QTest::newRow("removal forms a new marker")
        << QStringLiteral("<order_") + a + QStringLiteral("exchange>x") + b
        << QStringList{a, QStringLiteral(
                              "<order_exchange>x<order_exchange><orderId>2</orderId></order_exchange>")}
        << false;
    QTest::newRow("nested start marker")
        << QStringLiteral("<order_exchange>x") + a + QStringLiteral("<order_exchange>y") + a
        << QStringList{QStringLiteral("<order_exchange>x") + a, QStringLiteral("<order_exchange>y") + a}
        << false;
}

void TestRecordCutter::cutsRecords() {
    QFETCH(QString, text);
    QFETCH(QStringList, records);
    QFETCH(bool, unfinished);
    const Cut fast = cutFast(text);
    QCOMPARE(fast.records, records);
    QCOMPARE(fast.outcome == Outcome::UnfinishedRecord, unfinished);
    const Cut literal = cutLiteral(text);
    QCOMPARE(literal.records, records);
    QCOMPARE(literal.outcome, fast.outcome);
}

// Text built from marker pieces, so joins, nesting and repeats happen often.
void TestRecordCutter::agreesWithTheLiteralRuleOnRandomText() {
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
    QRandomGenerator random(20261212);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int count = random.bounded(1, 14);
        for (int i = 0; i < count; ++i)
            text += pieces.at(random.bounded(int(pieces.size())));
        const Cut fast = cutFast(text);
        const Cut literal = cutLiteral(text);
        QVERIFY2(fast.records == literal.records && fast.outcome == literal.outcome,
                 qPrintable(text + QStringLiteral("\nfast: ") + fast.records.join(u'|') +
                            QStringLiteral("\nliteral: ") + literal.records.join(u'|')));
    }
}

QTEST_GUILESS_MAIN(TestRecordCutter)
#include "test_recordcutter.moc"
