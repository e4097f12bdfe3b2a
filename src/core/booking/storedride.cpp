#include "core/booking/storedride.h"

#include "core/database/lookupquery.h"
#include "core/platform/rvxerror.h"

namespace booking {
namespace {

void lookUp(LookupQuery &lookup, const QString &temporaryKey) {
    lookup.close();
    lookup.setSql(QStringLiteral("select pla_id from planning where pla_temp=?"));
    lookup.open({temporaryKey});
}

} // namespace

bool temporaryKeyStored(LookupQuery &lookup, const QString &temporaryKey) {
    lookUp(lookup, temporaryKey);
    return lookup.recordCount() > 0;
}

std::optional<qint32> storedRideId(LookupQuery &lookup, const QString &temporaryKey) {
    lookUp(lookup, temporaryKey);
    if (lookup.recordCount() == 0)
        return std::nullopt;
    if (lookup.recordCount() > 1)
        throw RvxError(
            QStringLiteral("De tijdelijke sleutel %1 staat bij %2 ritten in de planning; er is geen "
                           "journaalregel geschreven. Controleer deze ritten in de planning.")
                .arg(temporaryKey)
                .arg(lookup.recordCount()));
    return lookup.integer(u"pla_id");
}

} // namespace booking
