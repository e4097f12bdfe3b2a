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
    // One statement for any number of keys, so that it is prepared once: a list shorter than the
    // statement's is filled up with its first key again, which counts no ride twice. The ODBC drivers
    // that put the values into the text themselves take time with the square of their number, so the
    // statement holds a few dozen.
    constexpr qsizetype keysPerQuery = 32;
    static const QString statement =
        QStringLiteral("select pla_id from planning where pla_temp in (%1)")
            .arg(QStringList(keysPerQuery, QStringLiteral("?")).join(QLatin1Char(',')));
    int rides = 0;
    for (qsizetype first = 0; first < temporaryKeys.size(); first += keysPerQuery) {
        QVariantList keys;
        keys.reserve(keysPerQuery);
        for (qsizetype i = first; i < qMin(first + keysPerQuery, temporaryKeys.size()); ++i)
            keys.append(temporaryKeys.at(i));
        while (keys.size() < keysPerQuery)
            keys.append(keys.constFirst());
        lookup.close();
        lookup.setSql(statement);
        lookup.open(keys);
        rides += lookup.recordCount();
    }
    return rides;
}

} // namespace booking
