#pragma once

#include <QString>

class LookupQuery;

namespace booking {

// Whether any ride carries the key already, stored by whichever bridge and in whichever run: asked with
// `ADOZoekLaatste`, one indexed query.
bool temporaryKeyStored(LookupQuery &lookup, const QString &temporaryKey);

} // namespace booking
