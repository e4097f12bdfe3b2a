#include "core/database/databasefault.h"

#include <QSqlError>
#include <QStringList>

bool isPassingFault(const QSqlError &error) {
    const QString code = error.nativeErrorCode();
    if (code == QLatin1StringView("5") || code == QLatin1StringView("6")) // SQLITE_BUSY, SQLITE_LOCKED
        return true;
    // An ODBC driver may report several SQLSTATEs at once.
    for (const QString &state : code.split(u';', Qt::SkipEmptyParts)) {
        const QString s = state.trimmed();
        if (s.startsWith(QLatin1StringView("08")) || s == QLatin1StringView("HYT00") ||
            s == QLatin1StringView("HYT01") || s == QLatin1StringView("40001") ||
            s == QLatin1StringView("40P01") || s == QLatin1StringView("55P03"))
            return true;
    }
    return false;
}
