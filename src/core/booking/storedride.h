#pragma once

#include <QString>

#include <optional>

class LookupQuery;

namespace booking {

// `ADOZoekLaatste` asked for the rides stored under one temporary key, by whichever bridge and in
// whichever run stored them. One indexed query each.

// Whether any ride carries the key already.
bool temporaryKeyStored(LookupQuery &lookup, const QString &temporaryKey);

// The `pla_id` of the one ride that carries the key; none when no ride does. Throws RvxError when several
// rides carry it: they cannot be told apart, and a journal row on another bridge's ride would be worse
// than none. Throws RvxError when the database fails.
std::optional<qint32> storedRideId(LookupQuery &lookup, const QString &temporaryKey);

} // namespace booking
