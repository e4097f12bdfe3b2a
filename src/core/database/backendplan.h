#pragma once

#include "core/settings/settings.h"

#include <QString>
#include <QStringList>

// The four login values as ADOBeforeConnect read them from the settings.
struct LoginValues {
    QString password;
    QString user;
    QString database;
    QString server;
};

// The OLE DB connection text that the four values make, joined exactly as the dispatch system's own tools
// expect it: no quoting, no escaping, no trimming.
QString oleDbConnectionText(const LoginValues &values);

enum class BackendKind { Sqlite, Odbc, SqlServer };

// How the connection is opened with Qt Sql: which driver, and what it is given as the database name.
struct BackendPlan {
    BackendKind kind = BackendKind::SqlServer;
    QString qtDriver;       // "QSQLITE" or "QODBC"
    QString databaseName;   // the SQLite file, or the ODBC connection string as the driver receives it
    QString connectOptions; // for QSqlDatabase::setConnectOptions
};

// The server setting chooses the backend:
//   "sqlite:<file>"     the embedded database; a relative file is under the program folder
//   "odbc:<string>"     any ODBC driver, by connection string or DSN name; database, login and password
//                       are added from the other three values
//   anything else       SQL Server "host", "host\instance" or "host,port", through the newest of
//                       Microsoft's ODBC drivers that is installed, else FreeTDS; encrypted as
//                       `encryption` asks
// Throws RvxError when a value cannot be carried safely in the connection string.
BackendPlan planBackend(const LoginValues &values, const QString &programFolder,
                        const QStringList &installedOdbcDrivers, SqlServerEncryption encryption);

// One value of an ODBC connection string. A value that holds ";", "{", "}", "=" or blanks at an end is
// put in braces with "}" doubled, so that it cannot end early or add a key; other values stay plain,
// because some drivers (psqlODBC for everything but the password) keep the braces as part of the value.
// FreeTDS does not undo the doubling: there a value holding "}" is refused.
QString odbcQuoted(const QString &value);
