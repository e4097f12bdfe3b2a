/*
 * Members are built in declaration order, so rides receives a database and keys that already
 * exist; keys, answer and rides share one clock.
 */
#include "core/booking/orderbooking.h"

namespace booking {

OrderBooking::OrderBooking(Settings &settings, ActivityLog &log, const ProgramFolders &folders,
                           const Clock &clock, RandomSource &random)
    : database(settings, folders)
    , keys(clock, random)
    , answer(clock)
    , rides(settings, log, database, clock, keys) {}

} // namespace booking
