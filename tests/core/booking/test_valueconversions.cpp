/*
 * Checks the booking's value conversions through table rows: reading an integer from the front of
 * a text, reading an order instant as a date and a time with a zero instant for bad input,
 * counting days from a zero day, replacing the decimal signs in amounts, and changing the case and
 * length of texts for ASCII letters only. Each test fetches one row and compares a single call
 * with the expected value.
 */
#include "core/booking/valueconversions.h"

#include <QTest>

using namespace booking;
using namespace Qt::StringLiterals;

class TestValueConversions : public QObject {
    Q_OBJECT

private slots:
    void readInteger_data();
    void readInteger();
    void parseInstant_data();
    void parseInstant();
    void instantDayCount_data();
    void instantDayCount();
    void gapHourIsKept();
    void amountText_data();
    void amountText();
    void caseAndLength_data();
    void caseAndLength();
};

void TestValueConversions::readInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << u"42"_s << 42;
    // Only spaces are skipped at the front; a tab or a line break before the digits gives 0.
    QTest::newRow("leading blanks") << u"  42"_s << 42;
    QTest::newRow("tab is not a blank") << u"\t42"_s << 0;
    QTest::newRow("line break is not a blank") << u"\r\n42"_s << 0;
    // A minus counts only when the digits run to the end of the text: -7 gives -7, while -7x and
    // -7 followed by a blank give 7.
    QTest::newRow("minus to the end") << u"-7"_s << -7;
    QTest::newRow("minus lost when text follows") << u"-7x"_s << 7;
    QTest::newRow("minus lost on trailing blank") << u"-7 "_s << 7;
    QTest::newRow("plus") << u"+7"_s << 7;
    // $, x, X, 0x and 0X start a hexadecimal number, read up to the first character that is no hex
    // digit: $1G gives 1, and a prefix alone gives 0.
    QTest::newRow("dollar hex") << u"$1F"_s << 31;
    QTest::newRow("x hex") << u"x1f"_s << 31;
    QTest::newRow("X hex") << u"X1F"_s << 31;
    QTest::newRow("0x hex") << u"0x10"_s << 16;
    QTest::newRow("0X hex") << u"0X10"_s << 16;
    QTest::newRow("negative hex") << u"-$10"_s << -16;
    QTest::newRow("hex prefix alone") << u"$"_s << 0;
    QTest::newRow("hex stops at non-digit") << u"$1G"_s << 1;
    // Reading stops at the first character that is no digit, so 1.5 and 12,50 give their whole
    // part.
    QTest::newRow("leading digits") << u"12abc"_s << 12;
    QTest::newRow("decimal point") << u"1.5"_s << 1;
    QTest::newRow("decimal comma") << u"12,50"_s << 12;
    QTest::newRow("letters") << u"abc"_s << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("sign alone") << u"-"_s << 0;
    QTest::newRow("blank between sign and digits") << u"- 7"_s << 0;
    QTest::newRow("leading zeros") << u"007"_s << 7;
    QTest::newRow("largest") << u"2147483647"_s << 2147483647;
    QTest::newRow("smallest") << u"-2147483648"_s << int(-2147483648LL);
    // Values beyond the range of int are clamped to its nearest end and do not wrap.
    QTest::newRow("beyond range clamps") << u"99999999999999999999"_s << 2147483647;
    QTest::newRow("below range clamps") << u"-99999999999999999999"_s << int(-2147483648LL);
}

void TestValueConversions::readInteger() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(ReadInteger(text), value);
}

void TestValueConversions::parseInstant_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("moment"); // invalid: the zero moment
    auto at = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi));
    };
    QTest::newRow("with seconds and zone") << u"2010-06-15T14:30:00+02:00"_s << at(2010, 6, 15, 14, 30);
    // Fields are taken from fixed columns and not found by separators: in 2010-6-15T14:30 the
    // month column holds 6-, the day column 5T, the hour column 4: and the minute column 0, which
    // gives 5 June at 04:00.
    QTest::newRow("short fields shift") << u"2010-6-15T14:30"_s << at(2010, 6, 5, 4, 0);
    QTest::newRow("separators not examined") << u"2010/06/15 14.30"_s << at(2010, 6, 15, 14, 30);
    // A text that ends after the date reads as midnight, and seconds are ignored.
    QTest::newRow("no time reads midnight") << u"2010-06-15"_s << at(2010, 6, 15, 0, 0);
    QTest::newRow("seconds dropped") << u"2010-06-15T14:30:59"_s << at(2010, 6, 15, 14, 30);
    QTest::newRow("leap day") << u"2012-02-29T10:00"_s << at(2012, 2, 29, 10, 0);
    QTest::newRow("first day") << u"0001-01-01T00:00"_s << at(1, 1, 1, 0, 0);
    QTest::newRow("last minute") << u"9999-12-31T23:59"_s << at(9999, 12, 31, 23, 59);
    // Any field out of range, including a date that does not exist in its year, gives the zero
    // instant.
    QTest::newRow("30 February") << u"2010-02-30T10:00"_s << QDateTime();
    QTest::newRow("no leap day in 1900") << u"1900-02-29T10:00"_s << QDateTime();
    QTest::newRow("hour 24") << u"2010-06-15T24:00"_s << QDateTime();
    QTest::newRow("minute 60") << u"2010-06-15T14:60"_s << QDateTime();
    QTest::newRow("month 13") << u"2010-13-15T14:00"_s << QDateTime();
    QTest::newRow("year 0") << u"0000-06-15T14:00"_s << QDateTime();
    QTest::newRow("negative day") << u"2010-06--5T14:00"_s << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
    QTest::newRow("year only") << u"2010"_s << QDateTime();
    QTest::newRow("words") << u"gisteren"_s << QDateTime();
}

void TestValueConversions::parseInstant() {
    QFETCH(QString, text);
    QFETCH(QDateTime, moment);
    const Instant instant = ParseInstant(text);
    // A bad text gives the zero instant, which is written out as 30 December 1899 00:00 UTC.
    if (!moment.isValid()) {
        QVERIFY(instant.isZero());
        QCOMPARE(instant.asWritten(), QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
        return;
    }
    // Instant holds its date and its time as separate fields, and each one is checked against the
    // row.
    QCOMPARE(instant.date, moment.date());
    QCOMPARE(instant.time, moment.time());
}

void TestValueConversions::instantDayCount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("days");
    QTest::newRow("zero") << QString() << 0.0;
    // Days count from 30 December 1899, with the time of day as a fraction: 1899-12-31 18:00 is 1
    // day plus 18/24, which gives 1.75.
    QTest::newRow("day before the century") << u"1899-12-31T18:00"_s << 1.75;
    QTest::newRow("2010-06-15 12:00") << u"2010-06-15T12:00"_s << 40344.5;
    // Before the zero day the fraction moves further from zero: 06:00 on 29 December gives -1 -
    // 0.25 = -1.25, not -0.75.
    QTest::newRow("before the zero day") << u"1899-12-29T00:00"_s << -1.0;
    QTest::newRow("before the zero day with time") << u"1899-12-29T06:00"_s << -1.25;
}

void TestValueConversions::instantDayCount() {
    QFETCH(QString, text);
    QFETCH(double, days);
    QCOMPARE(ParseInstant(text).dayCount(), days);
}

// Pick-up times in the hour that the local clock skips in spring are still read as written.
void TestValueConversions::gapHourIsKept() {
    const Instant instant = ParseInstant(u"2010-03-28T02:30:00"_s);
    QCOMPARE(instant.date, QDate(2010, 3, 28));
    QCOMPARE(instant.time, QTime(2, 30));
    QVERIFY(!instant.isZero());
}

void TestValueConversions::amountText_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("decimalSign");
    QTest::addColumn<QString>("text");
    // Every point and every comma becomes the decimal sign, so a grouping point turns into a
    // second sign: 1.234,50 with a comma gives 1,234,50.
    QTest::newRow("point to comma") << u"12.50"_s << u","_s << u"12,50"_s;
    QTest::newRow("comma stays comma") << u"12,50"_s << u","_s << u"12,50"_s;
    QTest::newRow("comma to point") << u"12,50"_s << u"."_s << u"12.50"_s;
    QTest::newRow("point stays point") << u"12.50"_s << u"."_s << u"12.50"_s;
    QTest::newRow("grouping becomes two signs") << u"1.234,50"_s << u","_s << u"1,234,50"_s;
    QTest::newRow("grouping with point") << u"1.234,50"_s << u"."_s << u"1.234.50"_s;
    QTest::newRow("empty") << QString() << u","_s << QString();
    QTest::newRow("blanks kept") << u" 0,00 "_s << u","_s << u" 0,00 "_s;
    // The sign may be longer than one character, and an empty sign removes all points and commas.
    QTest::newRow("longer sign") << u"1.5"_s << u"::"_s << u"1::5"_s;
    QTest::newRow("empty sign drops both") << u"1.2,3"_s << QString() << u"123"_s;
}

void TestValueConversions::amountText() {
    QFETCH(QString, amount);
    QFETCH(QString, decimalSign);
    QFETCH(QString, text);
    QCOMPARE(AmountText(amount, decimalSign), text);
}

void TestValueConversions::caseAndLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("first5");
    QTest::newRow("ascii") << u"Jan de Vries"_s << u"JAN DE VRIES"_s << u"jan de vries"_s << u"Jan d"_s;
    // Only a to z and A to Z change case: accented letters and ß stay as they are, and so do the
    // characters just outside the letter ranges, @ [ ` and {.
    QTest::newRow("accents stay") << u"éÉ müller ß"_s << u"éÉ MüLLER ß"_s << u"éÉ müller ß"_s << u"éÉ mü"_s;
    QTest::newRow("short not padded") << u"aB"_s << u"AB"_s << u"ab"_s << u"aB"_s;
    QTest::newRow("empty") << QString() << QString() << QString() << QString();
    QTest::newRow("neighbours of the letters") << u"@[`{"_s << u"@[`{"_s << u"@[`{"_s << u"@[`{"_s;
}

void TestValueConversions::caseAndLength() {
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(QString, first5);
    QCOMPARE(upperCaseAtoZ(text), upper);
    QCOMPARE(lowerCaseAtoZ(text), lower);
    // firstChars cuts a text to at most five characters and never pads a shorter one.
    QCOMPARE(firstChars(text, 5), first5);
}

QTEST_GUILESS_MAIN(TestValueConversions)
#include "test_valueconversions.moc"
