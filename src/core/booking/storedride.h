#pragma once

#include <QString>

class LookupQuery;

namespace booking {

// Opens `ADOZoekLaatste` on the rides that carry the key, stored by whichever bridge and in whichever run,
// and returns how many there are: one indexed query.
int ridesUnderKey(LookupQuery &lookup, const QString &temporaryKey);

// Whether any ride carries the key already.
bool temporaryKeyStored(LookupQuery &lookup, const QString &temporaryKey);

} // namespace booking
