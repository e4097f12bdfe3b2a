#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// Day 0 of the dispatch system's date-time columns: 30 December 1899 00:00. Their day count starts there,
// and an empty date-time reads as this moment.
inline QDate dayZeroDate() {
    return QDate(1899, 12, 30);
}
inline QDateTime dayZero() {
    return QDateTime(dayZeroDate(), QTime(0, 0));
}
