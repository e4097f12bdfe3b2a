#pragma once

#include "core/booking/acknowledgement.h"
#include "core/booking/ridebooking.h"
#include "core/booking/temporarykey.h"
#include "core/database/dispatchdatabase.h"
#include "core/platform/randomsource.h"

class ActivityLog;
class Clock;
class ProgramFolders;
class Settings;

namespace booking {

// Everything that books and answers the orders, put together: the database link, the temporary keys,
// the acknowledgement writer and the booking that the poller hands each record to.
struct OrderBooking {
    OrderBooking(Settings &settings, ActivityLog &log, const ProgramFolders &folders, const Clock &clock,
                 RandomSource &random);

    DispatchDatabase database;
    TemporaryKeys keys;
    Acknowledgement answer;
    RideBooking rides;
};

} // namespace booking
