#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

class QSqlDatabase;
class QSqlQuery;

// What the ODBC driver manager can tell that Qt Sql does not expose.
namespace odbclink {

// The names of the ODBC drivers registered with the driver manager.
QStringList installedDrivers();

// Whether the driver knows that the link of an open ODBC connection is gone (the server restarted, the
// network dropped). False for other databases and when the driver cannot tell.
bool connectionDead(const QSqlDatabase &database);

// The SQLSTATEs of the last failure of an ODBC query ("55P03", "08S01"). Qt's error carries only the
// driver's own number, which says nothing across drivers. Empty for other databases.
QStringList sqlStates(const QSqlQuery &query);

// Asks the driver to cancel the prepared statement of an ODBC query once it has run for `timeout`
// (SQL_ATTR_QUERY_TIMEOUT). False where the query is no prepared ODBC statement or the driver does not
// take the attribute; the statement then runs without a time-out of its own.
bool setQueryTimeout(const QSqlQuery &query, std::chrono::seconds timeout);

// The name the server of an open ODBC connection gives itself ("PostgreSQL", "Microsoft SQL Server");
// empty for other databases and when the driver does not say.
QString serverProductName(const QSqlDatabase &database);

} // namespace odbclink
