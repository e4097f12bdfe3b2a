/*
 * Turns the texts of an order into values: fixed-position date-time fields, leniently read whole
 * numbers, amounts with the configured decimal sign, and case changes limited to a-z. ParseInstant
 * reads each field through ReadInteger, and field() keeps positions past the end of the text from
 * failing, so a text that is too short reads as zeros and ends as the zero moment.
 */
#include "core/booking/valueconversions.h"

#include <limits>

namespace booking {
namespace {

int hexDigitValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

int decimalDigitValue(QChar c) {
    return (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : -1;
}

// Characters from a 1-based position, as many as there are.
QStringView field(QStringView text, qsizetype position, qsizetype length) {
    // A position past the end gives an empty view, and a field cut short by the end gives the
    // characters that are left: position 9 with length 2 on a 9-character text gives one
    // character.
    const qsizetype from = position - 1;
    if (from >= text.size())
        return {};
    return text.sliced(from, qMin(length, text.size() - from));
}

} // namespace

double Instant::dayCount() const {
    // Before the zero day the whole days count down while the time of day still counts up: 29 December
    // 1899 06:00 is -1.25.
    const double days = double(dayZeroDate().daysTo(date));
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime Instant::asWritten() const {
    return QDateTime(date, time, Qt::UTC);
}

Instant ParseInstant(QStringView text) {
    const int year = ReadInteger(field(text, 1, 4));
    const int month = ReadInteger(field(text, 6, 2));
    const int day = ReadInteger(field(text, 9, 2));
    const int hour = ReadInteger(field(text, 12, 2));
    const int minute = ReadInteger(field(text, 15, 2));
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, 0))
        return {};
    return {QDate(year, month, day), QTime(hour, minute)};
}

std::int32_t ReadInteger(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    const QStringView rest = text.sliced(i);
    if (rest.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        i += 2;
    } else if (rest.startsWith(u'$') || rest.startsWith(u'x', Qt::CaseInsensitive)) {
        base = 16;
        i += 1;
    }
    // The limit is one above the largest int32 so that "-2147483648" can still be read; a positive
    // value is cut back to 2147483647 at the end.
    constexpr qint64 limit = qint64(std::numeric_limits<std::int32_t>::max()) + 1;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = base == 16 ? hexDigitValue(text[i]) : decimalDigitValue(text[i]);
        if (digit < 0)
            break;
        // Clamping at every step keeps value * base within qint64, since the value never exceeds
        // 2^31 before it is multiplied.
        value = qMin(value * base + digit, limit);
    }
    // A minus before digits that are followed by any other character is dropped: "-12 km" gives
    // 12.
    const bool digitsRunToTheEnd = i == text.size();
    if (negative && digitsRunToTheEnd)
        return std::int32_t(-value);
    return std::int32_t(qMin(value, limit - 1));
}

QString AmountText(const QString &amount, const QString &decimalSign) {
    QString text = amount;
    text.replace(QLatin1Char('.'), decimalSign);
    text.replace(QLatin1Char(','), decimalSign);
    return text;
}

QString upperCaseAtoZ(QString text) {
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return text;
}

QString lowerCaseAtoZ(QString text) {
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

QString firstChars(const QString &text, qsizetype n) {
    return text.left(n);
}

} // namespace booking
