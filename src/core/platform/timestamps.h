#pragma once

#include <QDateTime>
#include <QString>

// Date-time stamps written digit by digit, as QDateTime::toString writes them with the format named: that
// parses its format at every call, and these are written for every order.
namespace timestamps {

// "yyyyMMddhhmmss", or "yyyyMMddhhmmsszzz" with the milliseconds.
QString compact(const QDateTime &at, bool withMilliseconds = false);
// "dd-MM hh:mm:ss"
QString dayAndTime(const QDateTime &at);

} // namespace timestamps
