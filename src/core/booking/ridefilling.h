#pragma once

#include <QString>

class RideQuery;
class Settings;
class TemporaryKeys;

namespace booking {

struct OrderBlocks;

// Fills the appended ride row from the order, column after column in a fixed order: some columns are
// set more than once and the last value stands, and the remark lines keep the order they are added in.
// Sets `huidigeOrderId` when it reaches the order identifier. Throws RvxError when a value is refused.
// Returns the temporary key as stored, by which the booking finds the row again.
QString fillRide(RideQuery &rit, const OrderBlocks &order, const Settings &settings, TemporaryKeys &keys,
                 QString &huidigeOrderId);

} // namespace booking
