#pragma once

#include "core/database/backendplan.h"
#include "core/database/sqlitefile.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <optional>

class ProgramFolders;
class QSqlError;
class Settings;

// `ADO`: the bridge's one link to the dispatch database. It connects on demand (the first operation that
// needs it), then stays open until closed. Every connect builds the connection text anew from the login
// settings as they are at that moment (`ADOBeforeConnect`); the server setting chooses the backend.
class AdoConnection {
public:
    AdoConnection(const Settings &settings, const ProgramFolders &folders);
    ~AdoConnection();
    AdoConnection(const AdoConnection &) = delete;
    AdoConnection &operator=(const AdoConnection &) = delete;

    // Connects unless connected. An embedded database whose file was deleted or replaced since it was
    // opened counts as not connected: the connection is made anew to the file now at the configured path
    // (a new one from the schema when it is missing), so that no ride goes into a file nobody reads.
    // Throws RvxError with the database's message; the connection then stays closed and the next
    // operation tries again. While another program still reads the replaced file, the connection stays on
    // it and every operation fails with a message until the old file can be let go.
    void open();
    void close();
    bool connected() const { return database_.isOpen(); }

    // Reads the four login settings now and builds the connection text from them.
    void ADOBeforeConnect();
    // The text the last connect was made with.
    const QString &connectionText() const { return connectionText_; }
    BackendKind backend() const { return plan_.kind; }

    enum class Access { Read, Write };
    // Runs one statement, with its values bound to the "?" markers in order, and commits it. Connects
    // first when needed. When the statement fails because the link to the server is gone, the connection
    // is closed so that the next operation connects anew, and a read is tried once more on the fresh
    // connection. Throws RvxError with the database's message, PassingDatabaseFault when the database is
    // busy or locked by another program (SQLite and PostgreSQL wait a quarter of a second for its lock) or
    // the link is lost. For a second after a lock, statements fail at once with that fault, without
    // trying. The query stands before its first row.
    QSqlQuery execute(const QString &sql, const QVariantList &values, Access access);

    // The text of a database error as the operator should see it.
    static QString messageOf(const QSqlError &error);

private:
    void prepareSession();
    bool tryExecute(QSqlQuery &query, const QString &sql, const QVariantList &values);
    bool databaseFileReplaced() const;
    void leaveReplacedFile();

    const Settings &settings_;
    const ProgramFolders &folders_;
    QString connectionName_;
    QSqlDatabase database_;
    QString connectionText_;
    LoginValues login_;
    BackendPlan plan_;
    std::optional<sqlitefile::Identity> openedFile_;
    std::optional<std::chrono::steady_clock::time_point> lockedAt_;
    QString lockedMessage_;
};
