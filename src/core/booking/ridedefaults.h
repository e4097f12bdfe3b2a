#pragma once

class Clock;
class RideQuery;
class Settings;
class TemporaryKeys;

namespace booking {

// `RITAfterInsert`: the starting values of every new ride row, set in this order when the row is
// appended, before the booking fills in the order's own data.
void RITAfterInsert(RideQuery &rit, const Settings &settings, const Clock &clock, TemporaryKeys &keys);

} // namespace booking
