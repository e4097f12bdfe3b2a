/*
 * Writes the two stamp formats field by field with appendDigits(). It falls back to
 * QDateTime::toString for values it does not cover: an invalid value for both formats, and a year
 * outside four digits for compact().
 */
#include "core/platform/timestamps.h"

namespace timestamps {

void appendDigits(QString &out, int value, int width) {
    // Digits are filled from the right, dividing by ten each time, so 7 at width 2 gives "07". The
    // buffer holds four digits, the widest field.
    char16_t digits[4];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        digits[i] = char16_t(u'0' + value % 10);
    out.append(reinterpret_cast<const QChar *>(digits), width);
}

namespace {

// Years of four digits are all a clock shows; anything else goes the general way.
bool plainYear(const QDateTime &at) {
    return at.isValid() && at.date().year() >= 1000 && at.date().year() <= 9999;
}

} // namespace

QString compact(const QDateTime &at, bool withMilliseconds) {
    if (!plainYear(at))
        return at.toString(withMilliseconds ? QStringLiteral("yyyyMMddhhmmsszzz")
                                            : QStringLiteral("yyyyMMddhhmmss"));
    const QDate date = at.date();
    const QTime time = at.time();
    QString stamp;
    // 17 is four year digits, five two-digit fields and three digits for the milliseconds.
    stamp.reserve(17);
    appendDigits(stamp, date.year(), 4);
    appendDigits(stamp, date.month(), 2);
    appendDigits(stamp, date.day(), 2);
    appendDigits(stamp, time.hour(), 2);
    appendDigits(stamp, time.minute(), 2);
    appendDigits(stamp, time.second(), 2);
    if (withMilliseconds)
        appendDigits(stamp, time.msec(), 3);
    return stamp;
}

QString dayAndTime(const QDateTime &at) {
    if (!at.isValid())
        return at.toString(QStringLiteral("dd-MM hh:mm:ss"));
    const QDate date = at.date();
    const QTime time = at.time();
    QString stamp;
    // 14 characters is the length of "dd-MM hh:mm:ss".
    stamp.reserve(14);
    appendDigits(stamp, date.day(), 2);
    stamp += u'-';
    appendDigits(stamp, date.month(), 2);
    stamp += u' ';
    appendDigits(stamp, time.hour(), 2);
    stamp += u':';
    appendDigits(stamp, time.minute(), 2);
    stamp += u':';
    appendDigits(stamp, time.second(), 2);
    return stamp;
}

} // namespace timestamps
