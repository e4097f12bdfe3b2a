#include "core/booking/storedride.h"

#include "core/database/lookupquery.h"

namespace booking {

int ridesUnderKey(LookupQuery &lookup, const QString &temporaryKey) {
    lookup.close();
    lookup.setSql(QStringLiteral("select pla_id from planning where pla_temp=?"));
    lookup.open({temporaryKey});
    return lookup.recordCount();
}

int ridesUnderKeys(LookupQuery &lookup, const QStringList &temporaryKeys) {
    // Well below the bound values a statement may carry on any of the servers.
    constexpr qsizetype keysPerQuery = 500;
    int rides = 0;
    for (qsizetype first = 0; first < temporaryKeys.size(); first += keysPerQuery) {
        const QStringList keys = temporaryKeys.mid(first, keysPerQuery);
        QStringList markers(keys.size(), QStringLiteral("?"));
        lookup.close();
        lookup.setSql(QStringLiteral("select pla_id from planning where pla_temp in (%1)")
                          .arg(markers.join(QLatin1Char(','))));
        lookup.open(QVariantList(keys.cbegin(), keys.cend()));
        rides += lookup.recordCount();
    }
    return rides;
}

} // namespace booking
