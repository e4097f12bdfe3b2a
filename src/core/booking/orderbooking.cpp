#include "core/booking/orderbooking.h"

namespace booking {

OrderBooking::OrderBooking(Settings &settings, ActivityLog &log, const ProgramFolders &folders,
                           const Clock &clock, RandomSource &random)
    : database(settings, folders)
    , keys(clock, random)
    , answer(settings, clock, folders)
    , rides(settings, log, database, answer, clock, keys) {}

} // namespace booking
