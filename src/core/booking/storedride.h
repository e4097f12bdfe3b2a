#pragma once

#include <QString>
#include <QStringList>

class LookupQuery;

namespace booking {

// Opens `ADOZoekLaatste` on the rides that carry the key, stored by whichever bridge and in whichever run,
// and returns how many there are: one indexed query.
int ridesUnderKey(LookupQuery &lookup, const QString &temporaryKey);

// How many rides carry any of the keys.
int ridesUnderKeys(LookupQuery &lookup, const QStringList &temporaryKeys);

} // namespace booking
