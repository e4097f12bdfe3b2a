/*
 * Checks how field values are turned from text into their stored form, using Qt's data-driven
 * tests. It covers code-page text with a character limit, long text joined from parts into UTF-8,
 * 32-bit integers and four-place decimal amounts read from text, and the Currency type that holds
 * those amounts in ten-thousandths. Each _data slot lists inputs with the expected result, and the
 * matching slot runs the call once per row. A refused parse must throw RvxError with an exact
 * message. The last slot drives Currency to the ends of its range, where each tested operation
 * returns an empty optional instead of a wrapped value.
 */
#include "core/database/currency.h"
#include "core/database/fieldrules.h"
#include "core/platform/rvxerror.h"

#include <QTest>

#include <limits>
#include <vector>

#include <optional>

class TestFieldRules : public QObject {
    Q_OBJECT

private slots:
    void ansiTextKeepsWhatTheCodePageHolds_data();
    void ansiTextKeepsWhatTheCodePageHolds();
    void longTextJoinedInUtf8_data();
    void longTextJoinedInUtf8();
    void integerFromText_data();
    void integerFromText();
    void decimalFromText_data();
    void decimalFromText();
    void currencyRoundsAndPrints_data();
    void currencyRoundsAndPrints();
    void currencyNeverWraps();
};

void TestFieldRules::ansiTextKeepsWhatTheCodePageHolds_data() {
    QTest::addColumn<QString>("text");
    // Rows with -1 expect the whole text back, so -1 is used wherever no cut is wanted.
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("Stationsplein 1") << 50 << QStringLiteral("Stationsplein 1");
    QTest::newRow("cut to the limit") << QStringLiteral("abcdef") << 4 << QStringLiteral("abcd");
    QTest::newRow("code page letters stay") << QStringLiteral("€ƒ‰Œž é") << -1 << QStringLiteral("€ƒ‰Œž é");
    // Each letter the code page lacks becomes one '?', while a letter it has, here ó, stays.
    QTest::newRow("missing letters become ?") << QStringLiteral("Łódź") << -1 << QStringLiteral("?ód?");
    // A character beyond the 16-bit range arrives as two UTF-16 units yet yields a single '?', so
    // the conversion counts characters, not units.
    QTest::newRow("a pair of surrogates is one character")
        << QStringLiteral("\U0001F695!") << -1 << QStringLiteral("?!");
    // With limit 2 the result is '?a': the surrogate pair first becomes one '?', and only then are
    // two characters kept, so the pair never counts as two.
    QTest::newRow("the cut counts characters after conversion")
        << QStringLiteral("\U0001F695abc") << 2 << QStringLiteral("?a");
    QTest::newRow("empty") << QString() << 10 << QString();
}

void TestFieldRules::ansiTextKeepsWhatTheCodePageHolds() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    // No row expects an error, so ansiText must return a value for every input here, even for
    // characters it cannot hold.
    QCOMPARE(fieldrules::ansiText(text, limit), expected);
}

void TestFieldRules::longTextJoinedInUtf8_data() {
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain lines") << QStringList{QStringLiteral("Opmerking: "), QStringLiteral("bellen"),
                                                QStringLiteral("\r\n")}
                                 << QByteArray("Opmerking: bellen\r\n");
    // The parts come back as one byte array with the UTF-8 form of each letter, two or three bytes
    // each, in the order of the parts.
    QTest::newRow("code page letters in two and three bytes")
        << QStringList{QStringLiteral("\u00e9\u20ac"), QStringLiteral("\u0081\u0178")}
        << QByteArray("\xc3\xa9\xe2\x82\xac\xc2\x81\xc5\xb8");
    // The byte literal is split in two so that the hex escape before it does not take the
    // following 'd' as one more hex digit.
    QTest::newRow("missing letters become ?") << QStringList{QStringLiteral("\u0141\u00f3d\u017a")}
                                              << QByteArray("?\xc3\xb3"
                                                            "d?");
    QTest::newRow("a pair of surrogates is one ?")
        << QStringList{QStringLiteral("a\U0001F695b")} << QByteArray("a?b");
    // A high surrogate ending one part and a low surrogate starting the next still form one
    // character, so a pending high surrogate must be carried across part boundaries instead of
    // each part being converted alone.
    QTest::newRow("a pair split over two parts is one ?")
        << QStringList{QStringLiteral("a") + QChar(0xD83D), QString(QChar(0xDE95)) + QStringLiteral("b")}
        << QByteArray("a?b");
    // A high surrogate followed by an ordinary character, or by nothing at all, is lone and
    // becomes '?'; the trailing one must still be written out when the parts run out.
    QTest::newRow("a lone high surrogate before a part, and at the end")
        << QStringList{QString(QChar(0xD83D)), QStringLiteral("x"), QString(QChar(0xD83D))}
        << QByteArray("?x?");
    QTest::newRow("a lone low surrogate")
        << QStringList{QString(QChar(0xDE95)) + QStringLiteral("x")} << QByteArray("?x");
    // The first high surrogate is followed by another high one, so it is lone and gives '?'; the
    // second pairs with the low surrogate and gives the next '?', two in all.
    QTest::newRow("two high surrogates, then a low one")
        << QStringList{QString(QChar(0xD83D)), QString(QChar(0xD83D)) + QChar(0xDE95)} << QByteArray("??");
    // The QByteArray(data, size) constructor keeps the NUL byte, which the plain char pointer
    // constructor would stop at.
    QTest::newRow("a NUL character is kept")
        << QStringList{QString(QChar(0)) + QStringLiteral("a")} << QByteArray("\0a", 2);
    QTest::newRow("empty parts") << QStringList{QString(), QStringLiteral(""), QString()} << QByteArray("");
    QTest::newRow("no parts") << QStringList{} << QByteArray("");
}

// The bytes SQLite stored for a long text before it was made in UTF-8: the code page rule on the joined
// text, in UTF-8.
void TestFieldRules::longTextJoinedInUtf8() {
    QFETCH(QStringList, parts);
    QFETCH(QByteArray, expected);
    // The views point into the strings held by parts, which stay alive for the whole call.
    std::vector<QStringView> views(parts.cbegin(), parts.cend());
    const QByteArray actual = fieldrules::ansiUtf8Text(views);
    QCOMPARE(actual, expected);
    // Ties the joined conversion to running ansiText on the whole joined string and encoding the
    // result in UTF-8, so both paths must agree on every row, split surrogate pairs included.
    QCOMPARE(actual, fieldrules::ansiText(parts.join(QString())).toUtf8());
}

void TestFieldRules::integerFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("expected"); // nothing: NULL
    // When valid is false the call must throw RvxError, and expected is not used.
    QTest::addColumn<bool>("valid");
    QTest::newRow("digits") << QStringLiteral("123456") << std::optional<qint32>(123456) << true;
    // Leading blanks and a sign are accepted, while a trailing blank, a few rows down, is refused.
    QTest::newRow("sign and leading blanks") << QStringLiteral("  -42") << std::optional<qint32>(-42) << true;
    QTest::newRow("plus sign") << QStringLiteral("+7") << std::optional<qint32>(7) << true;
    QTest::newRow("largest") << QStringLiteral("2147483647") << std::optional<qint32>(2147483647) << true;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in a 32-bit int
    // before it is negated.
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << std::optional<qint32>(-2147483647 - 1)
                              << true;
    // A null QString gives an empty optional, the NULL value, instead of an error; a string of
    // blanks does not.
    QTest::newRow("empty is NULL") << QString() << std::optional<qint32>() << true;
    QTest::newRow("letters") << QStringLiteral("12a") << std::optional<qint32>() << false;
    QTest::newRow("decimal point") << QStringLiteral("1.5") << std::optional<qint32>() << false;
    QTest::newRow("trailing blank") << QStringLiteral("12 ") << std::optional<qint32>() << false;
    QTest::newRow("only a sign") << QStringLiteral("-") << std::optional<qint32>() << false;
    QTest::newRow("only blanks") << QStringLiteral("  ") << std::optional<qint32>() << false;
    // One past the 32-bit maximum must be refused instead of wrapping to a negative value.
    QTest::newRow("too large") << QStringLiteral("2147483648") << std::optional<qint32>() << false;
    // The three given bytes make a QString whose last character is NUL, and that NUL must count as
    // text after the digits.
    QTest::newRow("NUL after the digits") << QString::fromUtf8("12\0", 3) << std::optional<qint32>() << false;
}

void TestFieldRules::integerFromText() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, expected);
    QFETCH(bool, valid);
    try {
        // QCOMPARE returns from the slot on a mismatch, so QVERIFY(valid) is reached only when the
        // call returned the expected value without throwing.
        QCOMPARE(fieldrules::integerFromText(text, QStringLiteral("pla_extern")), expected);
        QVERIFY(valid);
    } catch (const RvxError &error) {
        QVERIFY(!valid);
        // The message quotes the original text and the field name passed as the second argument.
        QCOMPARE(error.message(),
                 QStringLiteral("'%1' is not a valid integer value for field 'pla_extern'").arg(text));
    }
}

void TestFieldRules::decimalFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<qint64>("units"); // ten-thousandths; with valid false -1 not a number, -2 too large
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<bool>("valid");
    const QChar point(QLatin1Char('.'));
    const QChar comma(QLatin1Char(','));
    // Builds one row from plain C strings so the table stays one line per case; QString::fromUtf8
    // stops at the first NUL here, which is why the two NUL rows at the end are added by hand with
    // explicit lengths.
    auto row = [](const char *name, const char *text, QChar separator, qint64 units, bool isNull,
                  bool valid) {
        QTest::newRow(name) << QString::fromUtf8(text) << separator << units << isNull << valid;
    };
    row("point", "12.50", point, 125000, false, true);
    row("comma", "12,50", comma, 125000, false, true);
    row("whole", "7", point, 70000, false, true);
    row("leading separator", ".5", point, 5000, false, true);
    row("negative", "-0.0125", point, -125, false, true);
    // 0.00125 is 12.5 ten-thousandths and the half rounds to 13; in the next row -0.5
    // ten-thousandths becomes -1, away from zero.
    row("rounded to four places", "0.00125", point, 13, false, true);
    row("rounded away from zero", "-0.00005", point, -1, false, true);
    // 1.5E2 is 150, and 150 × 10000 gives 1500000 units.
    row("exponent", "1.5E2", point, 1500000, false, true);
    row("blanks around", " 3.25 ", point, 32500, false, true);
    row("empty is NULL", "", point, 0, true, true);
    // With a comma as separator a point is refused, so only the given separator is accepted.
    row("the other separator", "12.50", comma, -1, false, false);
    row("thousands separator", "1,234.50", point, -1, false, false);
    row("letters", "abc", point, -1, false, false);
    row("two separators", "1.2.3", point, -1, false, false);
    // 1e20 reads as a number but lies beyond the amount range, so it gets the range message (units
    // -2) instead of the not-a-number message.
    row("beyond the range", "1e20", point, -2, false, false);
    // Four places past this point equal the 64-bit minimum, one unit past -maxUnits, so it is
    // refused; the next row shows that +maxUnits itself is accepted.
    row("largest negative 64-bit number", "-922337203685477.5808", point, -2, false, false);
    row("largest amount", "922337203685477.5807", point, Currency::maxUnits, false, true);
    row("negative exponent", "125e-2", point, 12500, false, true);
    row("exponent with a sign", "5e+1", point, 500000, false, true);
    row("exponent without digits", "5e", point, -1, false, false);
    row("blank inside the exponent", "5e 1", point, -1, false, false);
    row("text after the exponent", "5e1junk", point, -1, false, false);
    row("line break after the exponent", "5e1\r\n", point, -1, false, false);
    // Unlike 1e20 above, 1e101 is refused with the not-a-number message, not the range message.
    row("exponent too large to be an amount", "1e101", point, -1, false, false);
    // Qt's number reading stops at a NUL and reports success.
    QTest::newRow("NUL inside the exponent")
        << QString::fromUtf8("5e1\0junk", 8) << point << qint64(-1) << false << false;
    QTest::newRow("NUL after the digits")
        << QString::fromUtf8("12.5\0", 5) << point << qint64(-1) << false << false;
}

void TestFieldRules::decimalFromText() {
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(qint64, units);
    QFETCH(bool, isNull);
    QFETCH(bool, valid);
    try {
        const std::optional<Currency> value =
            fieldrules::decimalFromText(text, QStringLiteral("pla_bedrag_3"), separator);
        QVERIFY(valid);
        // An empty optional may come only from rows marked as NULL, and every row marked as NULL
        // must give one.
        QCOMPARE(!value.has_value(), isNull);
        if (value)
            QCOMPARE(value->units(), units);
    } catch (const RvxError &error) {
        QVERIFY(!valid);
        // Rows with units -2 expect the range message; every other refused row expects the
        // not-a-number message.
        const QString expected =
            units == -2 ? QStringLiteral("Waarde '%1' valt buiten het bereik van veld 'pla_bedrag_3'")
                        : QStringLiteral("'%1' is not a valid floating point value for field 'pla_bedrag_3'");
        QCOMPARE(error.message(), expected.arg(text));
    }
}

void TestFieldRules::currencyRoundsAndPrints_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("metres as kilometres") << 12.34 << 2 << QStringLiteral("12.34");
    QTest::newRow("small distance keeps two places") << 0.012 << 2 << QStringLiteral("0.01");
    // 0.125 is exact in binary, so this row tests the half rule itself: 0.125 goes to 0.13, and
    // -0.125 in the next row goes to -0.13, away from zero.
    QTest::newRow("half rounds away from zero") << 0.125 << 2 << QStringLiteral("0.13");
    QTest::newRow("negative half") << -0.125 << 2 << QStringLiteral("-0.13");
    QTest::newRow("four places") << 52.123456 << 4 << QStringLiteral("52.1235");
    // With zero decimals the printed text has no point.
    QTest::newRow("whole") << 3.0 << 0 << QStringLiteral("3");
}

void TestFieldRules::currencyRoundsAndPrints() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    // Both the conversion and the rounding return optionals, since each can fail at the ends of
    // the range, so each is checked before use.
    const std::optional<Currency> amount = Currency::fromDouble(value);
    QVERIFY(amount);
    const std::optional<Currency> rounded = amount->rounded(decimals);
    QVERIFY(rounded);
    QCOMPARE(rounded->toString(), text);
}

// At the ends of the range every operation says that it cannot, instead of wrapping around.
void TestFieldRules::currencyNeverWraps() {
    // As the largest-amount row above shows, maxUnits units print as 922337203685477.5807.
    const Currency largest = *Currency::fromUnits(Currency::maxUnits);
    const Currency smallest = *Currency::fromUnits(-Currency::maxUnits);
    // The 64-bit minimum has no positive counterpart, so fromUnits refuses it and the range stays
    // symmetric.
    QVERIFY(!Currency::fromUnits(std::numeric_limits<qint64>::min()));
    QVERIFY(!Currency::sum(largest, *Currency::fromUnits(1)));
    QVERIFY(!Currency::sum(smallest, *Currency::fromUnits(-1)));
    // The two ends cancel out to zero, which equals a default Currency.
    QCOMPARE(Currency::sum(largest, smallest), Currency());
    // Rounding .5807 to a whole number would carry the amount past the range, so it is refused,
    // while two places fit: .5807 becomes .58.
    QVERIFY(!largest.rounded(0));
    QVERIFY(!smallest.rounded(0));
    QCOMPARE(largest.rounded(2)->toString(), QStringLiteral("922337203685477.58"));
    QCOMPARE(smallest.rounded(2)->toString(), QStringLiteral("-922337203685477.58"));
    QCOMPARE(smallest.toString(), QStringLiteral("-922337203685477.5807"));
    QVERIFY(!Currency::fromDouble(1e300));
    // This double lies at the 64-bit minimum scaled to ten-thousandths, past the negative end, and
    // is refused like the fromUnits call above.
    QVERIFY(!Currency::fromDouble(-9223372036854775808.0 / 10000.0));
    // NaN and infinity give no amount instead of an undefined conversion.
    QVERIFY(!Currency::fromDouble(std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(!Currency::fromDouble(std::numeric_limits<double>::infinity()));
}

QTEST_GUILESS_MAIN(TestFieldRules)
#include "test_fieldrules.moc"
