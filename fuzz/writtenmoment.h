#pragma once

// The pick-up time as RVX wrote it, read without the booking's own reader, so that the fuzz targets can
// check that reader and what is stored: four digits of year, "-", two of month, "-", two of day, any
// character, two of hour, ":", two of minute.
#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace fuzzsupport {

// For a well-formed text, the moment it names as a date and time of day no time zone can shift, or day
// zero (30 December 1899 00:00) when it names none; nothing for a text of another shape.
inline std::optional<QDateTime> writtenMoment(const QString &value) {
    static const QRegularExpression wellFormed(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2}).([0-9]{2}):([0-9]{2})"));
    const QRegularExpressionMatch m = wellFormed.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
    if (!date.isValid() || date.year() < 1 || !time.isValid())
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return QDateTime(date, time, Qt::UTC);
}

} // namespace fuzzsupport
