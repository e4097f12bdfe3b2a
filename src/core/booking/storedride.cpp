#include "core/booking/storedride.h"

#include "core/database/lookupquery.h"

namespace booking {
int ridesUnderKey(LookupQuery &lookup, const QString &temporaryKey) {
    lookup.close();
    lookup.setSql(QStringLiteral("select pla_id from planning where pla_temp=?"));
    lookup.open({temporaryKey});
    return lookup.recordCount();
}

bool temporaryKeyStored(LookupQuery &lookup, const QString &temporaryKey) {
    return ridesUnderKey(lookup, temporaryKey) > 0;
}

} // namespace booking
