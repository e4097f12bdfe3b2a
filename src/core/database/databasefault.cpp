#include "core/database/databasefault.h"

#include <QSqlError>
#include <QStringList>

bool isPassingFault(const QSqlError &error) {
    const QString code = error.nativeErrorCode();
    // SQLite's codes are short numbers, an SQLSTATE has five characters. The low byte of an extended
    // code (SQLITE_BUSY_SNAPSHOT, SQLITE_LOCKED_SHAREDCACHE) is its primary code.
    bool numeric = false;
    const int sqliteCode = code.size() < 5 ? code.toInt(&numeric) : 0;
    if (numeric && ((sqliteCode & 0xff) == 5 || (sqliteCode & 0xff) == 6)) // SQLITE_BUSY, SQLITE_LOCKED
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
