/*
 * Returns the stored time unchanged until the test sets or advances it.
 */
#include "fakeclock.h"

FakeClock::FakeClock(QDateTime start)
    : now_(std::move(start)) {}

QDateTime FakeClock::now() const {
    return now_;
}
