/*
 * Reaches past Qt Sql to the ODBC API. It lists the installed drivers through an environment
 * handle of its own. For an open QODBC connection or query, it takes the native connection or
 * statement handle from the handle() variant. With that handle it asks whether the link is dead,
 * reads the diagnostic SQLSTATEs, sets a query time-out or reads the server's name. Where no
 * handle of the ODBC type can be had, each function answers false, an empty list or an empty text
 * instead.
 */
#include "core/database/odbclink.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

namespace odbclink {

// Walks the driver list with SQL_FETCH_FIRST and then SQL_FETCH_NEXT until the call stops
// succeeding, which happens once no driver is left. A name longer than the buffer still counts as
// success and is appended cut short.
QStringList installedDrivers() {
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    // The driver manager expects the ODBC version to be declared on an environment before that
    // environment is used.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes,
                                    sizeof attributes, &attributesLength))) {
        names.append(QString::fromLocal8Bit(reinterpret_cast<const char *>(name)));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

namespace {

// Null unless the database is open on the QODBC driver and its handle variant holds an SQLHANDLE,
// whose value is then read out of the variant.
SQLHANDLE connectionHandle(const QSqlDatabase &database) {
    if (!database.isOpen() || database.driverName() != QLatin1StringView("QODBC"))
        return SQL_NULL_HANDLE;
    const QVariant handle = database.driver()->handle();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return SQL_NULL_HANDLE;
    return *static_cast<const SQLHANDLE *>(handle.data());
}

} // namespace

// No handle, or a failed attribute query, both answer false, so a connection whose state cannot be
// learned counts as alive.
bool connectionDead(const QSqlDatabase &database) {
    const SQLHANDLE connection = connectionHandle(database);
    if (connection == SQL_NULL_HANDLE)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN result = SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(result) && dead == SQL_CD_TRUE;
}

namespace {

// The ODBC statement handle of a query; Qt's ODBC driver makes a new one at every prepare and at every
// exec of a text.
SQLHANDLE statementHandle(const QSqlQuery &query) {
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // Both the driver's handle and the result's handle must be of the ODBC handle type; handles of
    // other drivers are of other types and give null.
    if (query.driver() == nullptr ||
        query.driver()->handle().metaType() != QMetaType::fromType<SQLHANDLE>() ||
        handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return SQL_NULL_HANDLE;
    return *static_cast<const SQLHANDLE *>(handle.data());
}

} // namespace

QStringList sqlStates(const QSqlQuery &query) {
    QStringList states;
    const SQLHANDLE statement = statementHandle(query);
    if (statement == SQL_NULL_HANDLE)
        return states;
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER nativeCode = 0;
    SQLSMALLINT textLength = 0;
    // Diagnostic records are numbered from 1. The loop ends at the first record that cannot be
    // read, which comes after the last one. Only the state is fetched, not the message text.
    for (SQLSMALLINT record = 1; SQL_SUCCEEDED(
             SQLGetDiagRec(SQL_HANDLE_STMT, statement, record, state, &nativeCode, nullptr, 0, &textLength));
         ++record)
        states.append(QString::fromLatin1(reinterpret_cast<const char *>(state)));
    return states;
}

bool setQueryTimeout(const QSqlQuery &query, std::chrono::seconds timeout) {
    const SQLHANDLE statement = statementHandle(query);
    if (statement == SQL_NULL_HANDLE)
        return false;
    // ODBC takes an integer attribute by value in the pointer argument. A time-out of zero seconds
    // asks for no time-out at all.
    const auto seconds = static_cast<SQLULEN>(timeout.count());
    return SQL_SUCCEEDED(
        SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0));
}

QString serverProductName(const QSqlDatabase &database) {
    const SQLHANDLE connection = connectionHandle(database);
    if (connection == SQL_NULL_HANDLE)
        return {};
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        return {};
    // Read as UTF-8 and trimmed. A failed SQLGetInfo gives an empty text instead.
    return QString::fromUtf8(reinterpret_cast<const char *>(name)).trimmed();
}

} // namespace odbclink
