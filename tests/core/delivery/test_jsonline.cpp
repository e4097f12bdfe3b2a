/*
 * Checks that JsonLine's chained calls produce, byte for byte, the same line as QJsonDocument's
 * Compact output. The first test covers strings with escapes, controls, non-ASCII and broken
 * surrogate pairs; the second covers a whole object with numbers, booleans, nested objects and a
 * string array. A last test shows that a byte order mark inside a string is written as an escape,
 * so that QJsonDocument::fromJson gives it back unchanged.
 */
#include "core/delivery/jsonline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The journal was written with QJsonDocument for years: its lines must stay what that writer made, and
// read back as they were written.
class TestJsonLine : public QObject {
    Q_OBJECT

private slots:
    void textIsWrittenAsQtWritesIt_data();
    void textIsWrittenAsQtWritesIt();
    void objectsAreWrittenAsQtWritesThem();
    void byteOrderMarksAreReadBack();
};

void TestJsonLine::textIsWrittenAsQtWritesIt_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain path") << QStringLiteral("/srv/rvx/in/order 1.xml");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c");
    // Controls with short escapes, then other controls and DEL, each of which must take whatever
    // form QJsonDocument gives it.
    QTest::newRow("named controls") << QStringLiteral("\b\f\n\r\t");
    QTest::newRow("other controls and DEL") << QStringView(u"\x01\x1f\x7f").toString();
    QTest::newRow("Latin-1 and euro") << QStringLiteral("café €");
    QTest::newRow("outside the basic plane") << QStringView(u"taxi \U0001F695").toString();
    // The literal is split so that b is not read as one more hex digit of the \xD83D escape, which
    // would change the character.
    QTest::newRow("lone high surrogate") << QStringView(u"a\xD83D"
                                                        u"b")
                                                .toString();
    QTest::newRow("lone high surrogate at the end") << QStringView(u"a\xD83D").toString();
    // Split for the same reason: b would otherwise extend the \xDE95 escape.
    QTest::newRow("lone low surrogate") << QStringView(u"a\xDE95"
                                                       u"b")
                                               .toString();
}

void TestJsonLine::textIsWrittenAsQtWritesIt() {
    QFETCH(QString, text);
    const QByteArray expected =
        QJsonDocument(QJsonObject{{QStringLiteral("t"), text}}).toJson(QJsonDocument::Compact);
    const QByteArray line = JsonLine().text(QByteArrayLiteral("t"), text).toJson();
    QCOMPARE(line, expected);
}

void TestJsonLine::objectsAreWrittenAsQtWritesThem() {
    QJsonObject keys;
    JsonLine keyLine;
    // Keys 0, 1, 2, 10, 11 and 100 sort differently as strings than as numbers. QJsonObject keeps
    // its keys sorted, so expected matches only if JsonLine writes them in that string order, both
    // here and for the outer keys, which are given out of order.
    for (int index : {0, 1, 2, 10, 11, 100}) {
        keys.insert(QString::number(index), QStringLiteral("K%1").arg(index));
        keyLine.text(QByteArray::number(index), QStringLiteral("K%1").arg(index));
    }
    const QJsonObject expected{
        {QStringLiteral("token"), QStringLiteral("20261213-ab")},
        {QStringLiteral("finished"), 64},
        {QStringLiteral("done"), true},
        {QStringLiteral("keys"), keys},
        {QStringLiteral("answers"), QJsonObject()},
        {QStringLiteral("earlierTokens"),
         QJsonArray::fromStringList({QStringLiteral("1-a"), QStringLiteral("2-\"b")})}};
    const QByteArray line =
        JsonLine()
            .text(QByteArrayLiteral("token"), QStringLiteral("20261213-ab"))
            .number(QByteArrayLiteral("finished"), 64)
            .boolean(QByteArrayLiteral("done"), true)
            .object(QByteArrayLiteral("keys"), keyLine)
            .object(QByteArrayLiteral("answers"), JsonLine())
            .textArray(QByteArrayLiteral("earlierTokens"), {QStringLiteral("1-a"), QStringLiteral("2-\"b")})
            .toJson();
    QCOMPARE(line, QJsonDocument(expected).toJson(QJsonDocument::Compact));
}

// QJsonDocument::fromJson drops a U+FEFF that starts a string, which a file name may hold; written as an
// escape it is read back.
void TestJsonLine::byteOrderMarksAreReadBack() {
    const QString name = QStringView(u"\uFEFF"
                                     u"a\uFEFF.xml")
                             .toString();
    const QByteArray line = JsonLine().text(QByteArrayLiteral("fileName"), name).toJson();
    QCOMPARE(line, QByteArray(R"({"fileName":"\ufeffa\ufeff.xml"})"));
    QCOMPARE(QJsonDocument::fromJson(line).object().value(QLatin1StringView("fileName")).toString(), name);
}

QTEST_GUILESS_MAIN(TestJsonLine)
#include "test_jsonline.moc"
