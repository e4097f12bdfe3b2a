/*
 * Keeps today's booked and refused counts against the clock's date, and sets both to zero at the
 * first count of a new day.
 */
#include "core/bridge/ordertally.h"

#include "core/platform/clock.h"

OrderTally::OrderTally(const Clock &clock)
    : clock_(clock) {}

void OrderTally::count(const QString &code) {
    const bool booked = code == QLatin1StringView("1");
    if (!booked && code != QLatin1StringView("2"))
        return;
    const QDate today = clock_.now().date();
    if (today != day_) {
        day_ = today;
        booked_ = refused_ = 0;
    }
    ++(booked ? booked_ : refused_);
}

bool OrderTally::countsToday() const {
    return day_ == clock_.now().date();
}

// Stored counts from an earlier day stay until the next count, so the getters give zero unless the
// stored day is today.
int OrderTally::bookedToday() const {
    return countsToday() ? booked_ : 0;
}

int OrderTally::refusedToday() const {
    return countsToday() ? refused_ : 0;
}
