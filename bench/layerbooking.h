#pragma once

#include "core/database/adocommand.h"
#include "core/database/adoconnection.h"
#include "core/database/lookupquery.h"
#include "core/database/ridequery.h"

#include <QDateTime>
#include <QString>

#include <utility>
#include <variant>
#include <vector>

// One booking of a realistic ride through the database layer: the statements a booking sends (the ride
// insert, the look-up by temporary key where the insert cannot report the ride's identity, the journal).
// Shared by the database benchmark and the end-to-end benchmark, which compares itself with it.
namespace layerbooking {

using Value = std::variant<qint32, double, QString, QDateTime>;

extern const QString emptyRide;
extern const QString lookupSql;
extern const QString journalSql;
// The values of the journal statement for the ride.
QVariantList journalValues(qint32 rideId, int number);

// The values of one booked ride: the new ride defaults, then what an order fills in.
std::vector<std::pair<const char *, Value>> rideValues(int number, const QString &key);
void setIntoRide(RideQuery &rit, const char *column, const Value &value);
// The ride and its journal row in one transaction, as the booking stores them.
void bookThroughTheLayer(AdoConnection &ado, RideQuery &rit, LookupQuery &lookup, AdoCommand &journal,
                         int number, const QString &key);

} // namespace layerbooking
