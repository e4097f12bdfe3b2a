#include "core/database/adoconnection.h"

#include "core/database/databasefault.h"
#include "core/database/odbclink.h"
#include "core/database/sqlitefile.h"
#include "core/database/sqlitestatement.h"
#include "core/database/statementwatch.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>

namespace {

// How long a statement may wait for another session's lock on a server database. A lock held by another
// program only makes the record wait for the next scan, and the window waits as long as the statement.
constexpr QLatin1StringView postgresLockTimeout("SET lock_timeout = '250ms'");
// The server cancels a statement of this session that runs longer than the bridge's statement time-out
// (57014, a passing fault: the record waits). Set once per session, it costs the statements nothing.
const QString postgresStatementTimeout =
    QStringLiteral("SET statement_timeout = '%1s'").arg(statementwatch::statementTimeout.count());

// After a statement met a lock, the next ones fail at once for this long instead of each waiting its own
// time-out: a scan over many waiting files would otherwise hold the window for one time-out per file.
constexpr std::chrono::milliseconds lockedPause{1000};

// A booking sends a handful of statements; texts that vary (a key check over a list of keys of any
// length) must not make the kept ones grow without end.
constexpr std::size_t maxPreparedStatements = 16;

// The first SQLite that knows "INSERT ... RETURNING".
constexpr int sqliteWithReturning = 3035000;

bool namesSqliteFile(const QString &server) {
    return server.startsWith(QLatin1StringView("sqlite:"), Qt::CaseInsensitive);
}

QString uniqueConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("rvx-ado-%1").arg(++counter);
}

} // namespace

AdoConnection::AdoConnection(const Settings &settings, const ProgramFolders &folders)
    : settings_(settings)
    , folders_(folders)
    , connectionName_(uniqueConnectionName()) {}

AdoConnection::~AdoConnection() {
    close();
}

void AdoConnection::ADOBeforeConnect() {
    login_.password = settings_.text(Setting::xPaswoordSQL);
    login_.user = settings_.text(Setting::xLoginSQL);
    login_.database = settings_.text(Setting::xLoginDatabase);
    login_.server = settings_.text(Setting::xLoginServer);
    connectionText_ = oleDbConnectionText(login_);
}

void AdoConnection::open() {
    const statementwatch::InFlight inFlight;
    const std::optional<sqlitefile::SharedFileTurn> turn = sharedFileTurn();
    connect();
}

// The turn at the database file when it is an SQLite file, which other bridges may share: taken before
// the connection is checked or made and held until the statement is done, so that no bridge opens a
// new file at the path while another still writes to the one it replaced.
std::optional<sqlitefile::SharedFileTurn> AdoConnection::sharedFileTurn() const {
    std::optional<sqlitefile::SharedFileTurn> turn;
    if (transaction_ != TransactionState::None)
        return turn; // the transaction holds it (a second lock of this process would wait for the first)
    if (connected()) {
        if (plan_.kind == BackendKind::Sqlite)
            turn.emplace(plan_.databaseName);
        return turn;
    }
    LoginValues login;
    login.server = settings_.text(Setting::xLoginServer);
    if (namesSqliteFile(login.server))
        turn.emplace(planBackend(login, folders_.program(), {}, settings_.fileOnly().sqlServerEncryption)
                         .databaseName);
    return turn;
}

void AdoConnection::connect() {
    if (connected()) {
        if (!databaseFileReplaced())
            return;
        leaveReplacedFile();
    }
    ADOBeforeConnect();
    close();
    const bool usesOdbc = !namesSqliteFile(login_.server);
    plan_ = planBackend(login_, folders_.program(), usesOdbc ? odbclink::installedDrivers() : QStringList(),
                        settings_.fileOnly().sqlServerEncryption);
    if (plan_.kind == BackendKind::Sqlite) {
        // A database file out of reach (its folder on a share that is gone) may come back.
        try {
            sqlitefile::createIfMissing(plan_.databaseName);
        } catch (const RvxError &e) {
            throw PassingDatabaseFault(e.message());
        }
    }
    // A database that did not answer is not asked again at once: every waiting file would otherwise cost a
    // connect time-out of its own, and a stop would wait for all of them. The pause doubles while the
    // database stays away, up to a minute; other login settings are tried at once. The pause counts from
    // the failure: a connect that waited out its login time-out is over by then.
    if (failedConnect_ && failedConnect_->connectionText == connectionText_ &&
        std::chrono::steady_clock::now() - failedConnect_->at < failedConnect_->pause)
        throw PassingDatabaseFault(failedConnect_->message);
    database_ = QSqlDatabase::addDatabase(plan_.qtDriver, connectionName_);
    database_.setDatabaseName(plan_.databaseName);
    database_.setConnectOptions(plan_.connectOptions);
    if (!database_.open()) {
        const QString message = messageOf(database_.lastError());
        close();
        using namespace std::chrono_literals;
        const bool again = failedConnect_ && failedConnect_->connectionText == connectionText_;
        failedConnect_ =
            FailedConnect{connectionText_, message, std::chrono::steady_clock::now(),
                          again ? std::min<std::chrono::milliseconds>(failedConnect_->pause * 2, 60s)
                                : std::chrono::milliseconds(2s)};
        throw PassingDatabaseFault(message);
    }
    failedConnect_.reset();
    try {
        prepareSession();
    } catch (...) {
        close();
        throw;
    }
    ++session_;
}

void AdoConnection::prepareSession() {
    if (plan_.kind == BackendKind::Sqlite) {
        sqlitefile::applyDurability(database_, plan_.databaseName);
        openedFile_ = sqlitefile::identityOf(plan_.databaseName);
        return;
    }
    serverIsPostgres_ = odbclink::serverProductName(database_) == QLatin1StringView("PostgreSQL");
    if (!serverIsPostgres_)
        return;
    // A server too old to know a setting works as it always did: those waits are not bounded.
    QSqlQuery query(database_);
    query.exec(postgresLockTimeout);
    query.exec(postgresStatementTimeout);
}

// Other ODBC servers are asked through the driver, for each statement; PostgreSQL has its own setting
// for the session, and SQLite a busy time-out for the connection.
bool AdoConnection::driverLimitsRunningTime() const {
    return plan_.kind != BackendKind::Sqlite && !serverIsPostgres_;
}

void AdoConnection::limitRunningTime(const QSqlQuery &query) const {
    if (driverLimitsRunningTime())
        odbclink::setQueryTimeout(query, statementwatch::statementTimeout);
}

// Asked before every statement: one stat() of the path, which costs nothing beside the statement.
bool AdoConnection::databaseFileReplaced() const {
    return plan_.kind == BackendKind::Sqlite && sqlitefile::identityOf(plan_.databaseName) != openedFile_;
}

// The operation that finds its file replaced ends waiting rather than going on in the new file: its
// earlier statements went to the old one, and a record resumed later looks its ride up in the new one.
// With a rollback journal the old file holds all it has: closing writes nothing more to it.
void AdoConnection::leaveReplacedFile() {
    const QString path = plan_.databaseName;
    close();
    throw PassingDatabaseFault(
        QStringLiteral("Het databasebestand %1 is vervangen of verwijderd; de bridge gaat verder met het "
                       "bestand dat er nu staat.")
            .arg(path));
}

void AdoConnection::dropPreparedStatements() {
    prepared_.clear();
}

void AdoConnection::close() {
    // An ODBC driver may refuse to disconnect with a transaction open.
    if (transaction_ == TransactionState::Open) {
        transaction_ = TransactionState::Broken;
        if (database_.isOpen())
            database_.rollback();
    }
    dropPreparedStatements();
    if (!database_.isValid())
        return;
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    openedFile_.reset();
    serverIsPostgres_ = false;
}

std::chrono::steady_clock::duration AdoConnection::quietFor() const {
    return std::chrono::steady_clock::now() - lastStatementAt_;
}

bool AdoConnection::insertReportsIdentity() {
    open();
    if (plan_.kind == BackendKind::Sqlite)
        return sqlite3_libversion_number() >= sqliteWithReturning;
    // SQL Server's OUTPUT clause is refused on a table with triggers, which dispatch databases have.
    return serverIsPostgres_;
}

template <typename Attempt> void AdoConnection::runWithRetries(Access access, Attempt attempt) {
    if (transaction_ != TransactionState::None) {
        runInTransaction(attempt);
        return;
    }
    refuseWhileLocked();
    for (int attemptNumber = 1;; ++attemptNumber) {
        const statementwatch::InFlight inFlight;
        const std::optional<sqlitefile::SharedFileTurn> turn = sharedFileTurn();
        connect();
        const std::optional<Failure> failure = attempt(); // its query is gone before any close below
        lastStatementAt_ = std::chrono::steady_clock::now();
        // A file replaced between the check and the commit took the write: the record waits, and its
        // ride is looked up in the live file when it is tried again.
        if ((access == Access::Write || failure) && databaseFileReplaced())
            leaveReplacedFile();
        if (!failure)
            return;
        const bool linkLost = odbclink::connectionDead(database_);
        if (linkLost)
            close();
        if (linkLost && access == Access::Read && attemptNumber == 1)
            continue; // a read is safe to send once more over a new connection
        if (linkLost)
            throw PassingDatabaseFault(messageOf(failure->error));
        if (failure->passing) {
            noteLocked(failure->error);
            throw PassingDatabaseFault(lockedMessage_);
        }
        throw RvxError(messageOf(failure->error));
    }
}

void AdoConnection::refuseWhileLocked() {
    if (lockedAt_ && std::chrono::steady_clock::now() - *lockedAt_ < lockedPause)
        throw PassingDatabaseFault(lockedMessage_);
    lockedAt_.reset();
}

void AdoConnection::noteLocked(const QSqlError &error) {
    lockedAt_ = std::chrono::steady_clock::now();
    lockedMessage_ = messageOf(error);
}

namespace {

const QString transactionBroken =
    QStringLiteral("De transactie is teruggedraaid na een eerdere fout; er is niets opgeslagen.");

} // namespace

// One try only: the statements before it went with the transaction, so neither a new connection nor
// the same statement again can carry on where it failed. The record waits, and its next try finds by
// its key that nothing was stored.
template <typename Attempt> void AdoConnection::runInTransaction(Attempt attempt) {
    if (transaction_ == TransactionState::Broken || savepoint_ == TransactionState::Broken)
        throw RvxError(transactionBroken);
    const statementwatch::InFlight inFlight;
    const std::optional<Failure> failure = attempt(); // its query is gone before any close below
    lastStatementAt_ = std::chrono::steady_clock::now();
    if (!failure)
        return;
    const bool linkLost = odbclink::connectionDead(database_);
    const bool passing = failure->passing || linkLost || databaseFileReplaced();
    if (!passing && savepoint_ == TransactionState::Open) {
        rollBackToSavepoint();
        throw RvxError(messageOf(failure->error));
    }
    rollBack(passing);
    if (failure->passing)
        noteLocked(failure->error);
    if (passing)
        throw PassingDatabaseFault(messageOf(failure->error));
    throw RvxError(messageOf(failure->error));
}

AdoConnection::Transaction::Transaction(AdoConnection &connection)
    : connection_(connection)
    , part_(connection.beginTransaction())
    , serial_(connection.transactionSerial_) {}

AdoConnection::Transaction::~Transaction() {
    if (part_)
        connection_.endSavepoint();
    else
        connection_.endTransaction();
}

void AdoConnection::Transaction::commit() {
    if (part_)
        connection_.releaseSavepoint();
    else
        connection_.commitTransaction();
}

bool AdoConnection::Transaction::broken() const {
    return (part_ ? connection_.savepoint_ : connection_.transaction_) == TransactionState::Broken;
}

bool AdoConnection::Transaction::holdsItsStatements() const {
    return connection_.transaction_ != TransactionState::None;
}

bool AdoConnection::Transaction::live() const {
    return connection_.transaction_ == TransactionState::Open && connection_.transactionSerial_ == serial_;
}

namespace {

const QString savepointName = QStringLiteral("rvx_part");

} // namespace

bool AdoConnection::beginTransaction() {
    if (transaction_ == TransactionState::Open && savepoint_ == TransactionState::None) {
        runSavepointStatement(QLatin1StringView("SAVEPOINT ") + savepointName);
        savepoint_ = TransactionState::Open;
        return true;
    }
    // What was open went with a fault or a close; its owner learns so from live().
    if (transaction_ != TransactionState::None)
        throw PassingDatabaseFault(transactionBroken);
    refuseWhileLocked();
    const statementwatch::InFlight inFlight;
    std::optional<sqlitefile::SharedFileTurn> turn = sharedFileTurn();
    connect();
    // A driver without transactions commits each statement on its own, as every statement did before.
    if (!database_.driver()->hasFeature(QSqlDriver::Transactions))
        return false;
    if (!database_.transaction()) {
        const QString message = messageOf(database_.lastError());
        close();
        throw PassingDatabaseFault(message);
    }
    transaction_ = TransactionState::Open;
    ++transactionSerial_;
    if (turn)
        transactionTurn_.emplace(std::move(*turn));
    return false;
}

void AdoConnection::commitTransaction() {
    if (transaction_ == TransactionState::None)
        return; // each statement was committed on its own
    if (transaction_ == TransactionState::Broken)
        throw RvxError(transactionBroken);
    const statementwatch::InFlight inFlight;
    const bool committed = database_.commit();
    lastStatementAt_ = std::chrono::steady_clock::now();
    if (!committed) {
        // Whether a commit whose link was lost went through is not known here: the record waits, and
        // its next try looks the ride up by its key.
        const QSqlError error = database_.lastError();
        rollBack(true);
        throw PassingDatabaseFault(messageOf(error));
    }
    transaction_ = TransactionState::None;
    const auto releaseTurn = qScopeGuard([this] { transactionTurn_.reset(); });
    // Still within the turn: a file replaced during the transaction took the commit.
    if (databaseFileReplaced())
        leaveReplacedFile();
}

void AdoConnection::releaseSavepoint() {
    if (savepoint_ == TransactionState::Broken)
        throw RvxError(transactionBroken);
    if (transaction_ != TransactionState::Open)
        throw PassingDatabaseFault(transactionBroken);
    runSavepointStatement(QLatin1StringView("RELEASE SAVEPOINT ") + savepointName);
    savepoint_ = TransactionState::None;
}

void AdoConnection::rollBackToSavepoint() {
    savepoint_ = TransactionState::Broken;
    runSavepointStatement(QLatin1StringView("ROLLBACK TO SAVEPOINT ") + savepointName);
    runSavepointStatement(QLatin1StringView("RELEASE SAVEPOINT ") + savepointName);
}

void AdoConnection::endSavepoint() {
    if (savepoint_ == TransactionState::Open && transaction_ == TransactionState::Open) {
        try {
            rollBackToSavepoint();
        } catch (const RvxError &) {
            // The whole transaction went with its connection; its owner learns so from live().
        }
    }
    savepoint_ = TransactionState::None;
}

void AdoConnection::runSavepointStatement(const QString &sql) {
    const statementwatch::InFlight inFlight;
    const std::optional<Failure> failure = tryPrepared(sql, {}, [](QSqlQuery &query) {
        query.finish();
        return true;
    });
    lastStatementAt_ = std::chrono::steady_clock::now();
    if (!failure)
        return;
    // What the statements since the savepoint did can no longer be told apart: all of them go.
    rollBack(true);
    throw PassingDatabaseFault(messageOf(failure->error));
}

void AdoConnection::rollBack(bool closeConnection) {
    if (transaction_ == TransactionState::Open) {
        transaction_ = TransactionState::Broken;
        if (database_.isOpen() && !database_.rollback())
            closeConnection = true;
    }
    if (savepoint_ == TransactionState::Open)
        savepoint_ = TransactionState::Broken;
    if (closeConnection)
        close();
}

void AdoConnection::endTransaction() {
    rollBack(false);
    transaction_ = TransactionState::None;
    transactionTurn_.reset();
}

AdoConnection::Failure AdoConnection::failureOf(const QSqlQuery &query) const {
    const QSqlError error = query.lastError();
    const bool passing = plan_.kind == BackendKind::Sqlite ? isPassingSqliteFault(error)
                                                           : isPassingSqlState(odbclink::sqlStates(query));
    return {error, passing};
}

QSqlQuery AdoConnection::execute(const QString &sql, const QVariantList &values, Access access) {
    QSqlQuery result;
    runWithRetries(access, [&]() -> std::optional<Failure> {
        QSqlQuery query(database_);
        if (!tryExecute(query, sql, values))
            return failureOf(query);
        result = std::move(query);
        return std::nullopt;
    });
    return result;
}

QSqlQuery *AdoConnection::preparedStatement(const QString &sql, std::optional<Failure> &failure) {
    if (const auto kept = prepared_.find(sql); kept != prepared_.end())
        return kept->second.get();
    if (prepared_.size() >= maxPreparedStatements)
        dropPreparedStatements();
    auto query = std::make_unique<QSqlQuery>(database_);
    query->setForwardOnly(true);
    if (!query->prepare(sql)) {
        failure = failureOf(*query);
        return nullptr;
    }
    limitRunningTime(*query);
    return prepared_.emplace(sql, std::move(query)).first->second.get();
}

template <typename Read>
std::optional<AdoConnection::Failure> AdoConnection::tryPrepared(const QString &sql,
                                                                 const QVariantList &values, Read read) {
    std::optional<Failure> failure;
    QSqlQuery *query = preparedStatement(sql, failure);
    if (!query)
        return failure;
    for (qsizetype i = 0; i < values.size(); ++i)
        query->bindValue(int(i), values.at(i));
    if (query->exec() && read(*query))
        return std::nullopt;
    failure = failureOf(*query);
    prepared_.erase(sql); // prepared anew next time, whatever state the failure left it in
    return failure;
}

QSqlQuery &AdoConnection::executePrepared(const QString &sql, const QVariantList &values, Access access) {
    QSqlQuery *result = nullptr;
    runWithRetries(access, [&] {
        return tryPrepared(sql, values, [&](QSqlQuery &query) {
            result = &query;
            return true;
        });
    });
    return *result;
}

QVariant AdoConnection::executeReturning(const QString &sql, const QVariantList &values) {
    QVariant first;
    runWithRetries(Access::Write, [&] {
        if (plan_.kind == BackendKind::Sqlite)
            return trySqliteNatively(sql, values, first);
        return tryPrepared(sql, values, [&](QSqlQuery &query) {
            // Read to the end, so that a failure met at the last step (a commit outside a transaction)
            // is reported with the statement.
            first = query.next() ? query.value(0) : QVariant();
            while (query.next()) {
            }
            if (query.lastError().isValid())
                return false;
            query.finish();
            return true;
        });
    });
    return first;
}

// The kept statement run through SQLite's own calls: see sqlitestatement.h.
std::optional<AdoConnection::Failure>
AdoConnection::trySqliteNatively(const QString &sql, const QVariantList &values, QVariant &first) {
    std::optional<Failure> failure;
    const QSqlQuery *query = preparedStatement(sql, failure);
    if (!query)
        return failure;
    sqlitestatement::Outcome outcome = sqlitestatement::run(*query, values);
    if (!outcome.error) {
        first = std::move(outcome.first);
        return std::nullopt;
    }
    prepared_.erase(sql); // prepared anew next time, like a kept statement the driver ran
    return Failure{*outcome.error, isPassingSqliteFault(*outcome.error)};
}

bool AdoConnection::tryExecute(QSqlQuery &query, const QString &sql, const QVariantList &values) {
    query.setForwardOnly(true);
    // A text sent as it is gets its ODBC statement inside exec(), too late for a time-out.
    if (values.isEmpty() && !driverLimitsRunningTime())
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    limitRunningTime(query);
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

QString AdoConnection::messageOf(const QSqlError &error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}
