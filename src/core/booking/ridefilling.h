#pragma once

#include <QString>

class RideQuery;
class Settings;

namespace booking {

struct OrderBlocks;

// Fills the appended ride row from the order, column after column in a fixed order: some columns are
// set more than once and the last value stands, and the remark lines keep the order they are added in.
// Sets `huidigeOrderId` when it reaches the order identifier. Throws RvxError when a value is refused.
// The temporary key is the booking's to set, just before it stores the row.
void fillRide(RideQuery &rit, const OrderBlocks &order, const Settings &settings, QString &huidigeOrderId);

} // namespace booking
