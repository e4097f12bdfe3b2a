#pragma once

#include "core/database/backendplan.h"
#include "core/database/sqlitefile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>

class ProgramFolders;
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

    // Connects unless connected. Throws RvxError with the database's message; the connection then stays
    // closed and the next operation tries again. An embedded database whose file was deleted or
    // replaced since it was opened is closed without writing to it, and the operation that finds it so
    // fails with PassingDatabaseFault: the next one connects to the file now at the configured path (a
    // new one from the schema when it is missing), so that no ride goes into a file nobody reads. A
    // write is checked once more after its commit, since the file may be replaced while it is written.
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
    // The same for a statement sent again and again with other values: it is prepared once per
    // connection and kept, and only bound anew. The query returned belongs to the connection: it is
    // valid until the next statement or close; read what it holds, then let go of it.
    QSqlQuery &executePrepared(const QString &sql, const QVariantList &values, Access access);
    // A write whose statement may report a value of the row it wrote (INSERT ... RETURNING), prepared
    // once like executePrepared. The statement is read to its end, so that it commits; a failure of the
    // commit throws like a failure of the statement. Returns the first row's first value, none when it
    // reports no row. On SQLite the values are bound through SQLite's own calls, and a Utf8Text is
    // stored as the text it holds (sqlitestatement.h); on other drivers a Utf8Text must not be given.
    QVariant executeReturning(const QString &sql, const QVariantList &values);

    // Whether an insert can report the identity of the row it stored with "RETURNING <column>":
    // PostgreSQL and SQLite 3.35 or later can. Connects first when needed.
    bool insertReportsIdentity();
    // Changes with every connect, so that what was learned of the database on one connection is
    // learned anew on the next (a lost link, a replaced database file, the login test).
    quint64 session() const { return session_; }
    // How long no statement has been sent: a link can be lost unnoticed meanwhile (a server restarted
    // between two scans), and only a statement finds out.
    std::chrono::steady_clock::duration quietFor() const;

    // The text of a database error as the operator should see it.
    static QString messageOf(const QSqlError &error);

    // The statements sent while it lives commit together, or not at all: a ride and its journal row cost
    // one commit. On an SQLite file the turn is held from its start to after its commit. Within it no
    // statement is sent again over a new connection (the transaction went with the old one): a statement
    // that fails rolls it back; a passing fault (lost link, lock, replaced file) also closes the
    // connection and throws PassingDatabaseFault, any other failure throws RvxError and leaves the
    // transaction broken, and the statements after it fail at once. Rolled back unless committed. Where
    // the driver knows no transactions, each statement commits on its own.
    //
    // Begun while another is open, it is a part of that one (a savepoint): its commit only keeps its
    // statements for the outer commit, and a statement that fails for good takes back its own statements
    // and nothing before them. A passing fault still ends the outer transaction, with all its parts.
    class Transaction {
    public:
        // Connects when needed. Throws PassingDatabaseFault when the transaction cannot begin.
        explicit Transaction(AdoConnection &connection);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        // A failed commit is a passing fault: rolled back, the connection closed. Throws RvxError when a
        // statement's failure rolled the transaction back before.
        void commit();
        // A statement's failure rolled it back.
        bool broken() const;
        // The statements since the start wait for the commit; false on a driver without transactions,
        // where each statement was committed on its own.
        bool holdsItsStatements() const;
        // Still open on its connection: no fault, close or reconnect has taken its statements back.
        bool live() const;

    private:
        AdoConnection &connection_;
        bool part_ = false; // a savepoint within the transaction that was open at its start
        quint64 serial_ = 0;
    };

private:
    // What one try of a statement met when it failed; the query is gone by then.
    struct Failure {
        QSqlError error;
        bool passing = false; // busy or locked: the record waits
    };
    template <typename Attempt> void runWithRetries(Access access, Attempt attempt);
    template <typename Attempt> void runInTransaction(Attempt attempt);
    // Begins a transaction, or a savepoint when one is open: true for a savepoint.
    bool beginTransaction();
    void commitTransaction();
    void releaseSavepoint();
    // Takes back the statements since the savepoint; when that fails, the whole transaction goes with the
    // connection and PassingDatabaseFault is thrown.
    void rollBackToSavepoint();
    void endSavepoint();
    // One statement about a savepoint; a failure ends the whole transaction as a passing fault.
    void runSavepointStatement(const QString &sql);
    // Rolls an open transaction back; closes the connection too when asked or when the rollback fails.
    void rollBack(bool closeConnection);
    void endTransaction();
    // Within the pause after a statement met a lock: throws PassingDatabaseFault with that lock's message.
    void refuseWhileLocked();
    void noteLocked(const QSqlError &error);
    Failure failureOf(const QSqlQuery &query) const;
    void prepareSession();
    bool driverLimitsRunningTime() const;
    void limitRunningTime(const QSqlQuery &query) const;
    bool tryExecute(QSqlQuery &query, const QString &sql, const QVariantList &values);
    // The kept statement for the text, prepared on first use; nullptr with `failure` set when the
    // database refuses to prepare it.
    QSqlQuery *preparedStatement(const QString &sql, std::optional<Failure> &failure);
    // One try of the kept statement: binds the values, runs it and hands it to `read`, which returns
    // false when reading met an error. A statement that failed is dropped, to be prepared anew.
    template <typename Read>
    std::optional<Failure> tryPrepared(const QString &sql, const QVariantList &values, Read read);
    std::optional<Failure> trySqliteNatively(const QString &sql, const QVariantList &values, QVariant &first);
    void dropPreparedStatements();
    std::optional<sqlitefile::SharedFileTurn> sharedFileTurn() const;
    void connect();
    bool databaseFileReplaced() const;
    [[noreturn]] void leaveReplacedFile();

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
    // A connect that failed, by connection text: not tried again before the pause is over.
    struct FailedConnect {
        QString connectionText;
        QString message;
        std::chrono::steady_clock::time_point at;
        std::chrono::milliseconds pause{0};
    };
    std::optional<FailedConnect> failedConnect_;
    bool serverIsPostgres_ = false;
    quint64 session_ = 0;
    std::chrono::steady_clock::time_point lastStatementAt_{};
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> prepared_;
    enum class TransactionState { None, Open, Broken };
    TransactionState transaction_ = TransactionState::None;
    TransactionState savepoint_ = TransactionState::None;
    quint64 transactionSerial_ = 0; // which transaction is open: a new one after a close is another
    std::optional<sqlitefile::SharedFileTurn> transactionTurn_;
};
