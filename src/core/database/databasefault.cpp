#include "core/database/databasefault.h"

#include <QSqlError>
#include <QStringList>

bool isPassingSqliteFault(const QSqlError &error) {
    // The low byte of an extended code (SQLITE_BUSY_SNAPSHOT, SQLITE_LOCKED_SHAREDCACHE) is its primary
    // code.
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    return numeric && (code == 5 || code == 6); // SQLITE_BUSY, SQLITE_LOCKED
}

bool isPassingSqlState(const QStringList &states) {
    // 57014: a statement cancelled by the server's statement_timeout was rolled back whole.
    for (const QString &state : states) {
        if (state.startsWith(QLatin1StringView("08")) || state == QLatin1StringView("HYT00") ||
            state == QLatin1StringView("HYT01") || state == QLatin1StringView("40001") ||
            state == QLatin1StringView("40P01") || state == QLatin1StringView("55P03") ||
            state == QLatin1StringView("57014"))
            return true;
    }
    return false;
}
