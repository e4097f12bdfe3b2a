#pragma once

#include <QDate>
#include <QString>

class Clock;

// Counts the orders of today whose answer went out as booked (code "1") and as refused (code "2"), for
// the service's status line: once per order, however often its answer had to be made. A new day starts
// both counts at zero.
class OrderTally {
public:
    explicit OrderTally(const Clock &clock);

    // An answer went out with this code; other codes (an answer of an older version) are not counted.
    void count(const QString &code);

    int bookedToday() const;
    int refusedToday() const;

private:
    bool countsToday() const;

    const Clock &clock_;
    QDate day_;
    int booked_ = 0;
    int refused_ = 0;
};
