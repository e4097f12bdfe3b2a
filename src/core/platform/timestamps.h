#pragma once

#include <QDateTime>
#include <QString>

// Date-time stamps written digit by digit, as QDateTime::toString writes them with the format named: that
// parses its format at every call, and these are written for every order.
namespace timestamps {

// `value` (0 up to 9999) zero-padded to `width` digits (at most four), as a date format writes a field.
void appendDigits(QString &out, int value, int width);
// "yyyyMMddhhmmss", or "yyyyMMddhhmmsszzz" with the milliseconds.
QString compact(const QDateTime &at, bool withMilliseconds = false);
// "dd-MM hh:mm:ss"
QString dayAndTime(const QDateTime &at);

} // namespace timestamps
