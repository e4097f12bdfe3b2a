#pragma once

#include "core/platform/dayzero.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <cstdint>

namespace booking {

// A moment as RVX writes it: a date and a time of day in local time, with no zone attached. Kept apart
// from QDateTime so that a pick-up time that falls in the hour skipped by daylight saving is still
// booked as written instead of turning invalid. The zero moment is 30 December 1899 00:00, the origin of
// the day count the dispatch system's date-time columns are built on.
struct Instant {
    QDate date = dayZeroDate();
    QTime time = QTime(0, 0);

    bool isZero() const { return date == dayZeroDate() && time == QTime(0, 0); }

    // Days since 30 December 1899 with the time of day as fraction, as the dispatch system counts them.
    double dayCount() const;
    // The date and time of day as written, in a QDateTime that no time zone can shift or make invalid
    // (its time spec is UTC, so the hour the local clock skips in spring exists too). The database
    // layer stores its date and time of day unchanged.
    QDateTime asWritten() const;

    friend bool operator==(const Instant &, const Instant &) = default;
};

// Year at characters 1-4, month 6-7, day 9-10, hour 12-13, minute 15-16, each through ReadInteger; the
// characters in between and everything after the minute are not looked at. A date or time that does not
// exist gives the zero moment.
Instant ParseInstant(QStringView text);

// The leading whole number of a text: leading blanks (spaces only), an optional sign, "$", "x" or "0x"
// for hexadecimal, then digits up to the first other character. No digits give 0. A minus sign only
// counts when the digits run to the end of the text. Values beyond 32 bits are clamped.
std::int32_t ReadInteger(QStringView text);

// An amount with every "." and then every "," replaced by the decimal sign setting.
QString AmountText(const QString &amount, const QString &decimalSign);

// Case changes of the letters a-z and A-Z only; accented letters stay as they are.
QString upperCaseAtoZ(QString text);
QString lowerCaseAtoZ(QString text);

// The first n characters, or the whole text when it is shorter.
QString firstChars(const QString &text, qsizetype n);

} // namespace booking
