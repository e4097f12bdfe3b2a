#include "core/database/adoconnection.h"

#include "core/database/databasefault.h"
#include "core/database/odbclink.h"
#include "core/database/sqlitefile.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settings.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

// How long a statement may wait for another session's lock on a server database. A lock held by another
// program only makes the record wait for the next scan, and the window waits as long as the statement.
constexpr QLatin1StringView postgresLockTimeout("SET lock_timeout = '250ms'");

// After a statement met a lock, the next ones fail at once for this long instead of each waiting its own
// time-out: a scan over many waiting files would otherwise hold the window for one time-out per file.
constexpr std::chrono::milliseconds lockedPause{1000};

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
    if (connected()) {
        if (!databaseFileReplaced())
            return;
        leaveReplacedFile();
    }
    ADOBeforeConnect();
    close();
    const bool usesOdbc = !login_.server.startsWith(QLatin1StringView("sqlite:"), Qt::CaseInsensitive);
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
    database_ = QSqlDatabase::addDatabase(plan_.qtDriver, connectionName_);
    database_.setDatabaseName(plan_.databaseName);
    database_.setConnectOptions(plan_.connectOptions);
    if (!database_.open()) {
        const QString message = messageOf(database_.lastError());
        close();
        throw PassingDatabaseFault(message);
    }
    try {
        prepareSession();
    } catch (...) {
        close();
        throw;
    }
}

void AdoConnection::prepareSession() {
    if (plan_.kind == BackendKind::Sqlite) {
        sqlitefile::applyDurability(database_);
        openedFile_ = sqlitefile::identityOf(plan_.databaseName);
        return;
    }
    if (odbclink::serverProductName(database_) != QLatin1StringView("PostgreSQL"))
        return;
    // A server too old to know the setting works as it always did: its lock waits are not bounded.
    QSqlQuery query(database_);
    query.exec(postgresLockTimeout);
}

// Asked before every statement: one stat() of the path, which costs nothing beside the statement.
bool AdoConnection::databaseFileReplaced() const {
    return plan_.kind == BackendKind::Sqlite && sqlitefile::identityOf(plan_.databaseName) != openedFile_;
}

void AdoConnection::leaveReplacedFile() {
    sqlitefile::emptyWriteAheadLog(database_, plan_.databaseName);
    close();
}

void AdoConnection::close() {
    if (!database_.isValid())
        return;
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    openedFile_.reset();
}

QSqlQuery AdoConnection::execute(const QString &sql, const QVariantList &values, Access access) {
    if (lockedAt_ && std::chrono::steady_clock::now() - *lockedAt_ < lockedPause)
        throw PassingDatabaseFault(lockedMessage_);
    lockedAt_.reset();
    for (int attempt = 1;; ++attempt) {
        open();
        QSqlError error;
        bool passing = false;
        {
            QSqlQuery query(database_);
            if (tryExecute(query, sql, values))
                return query;
            error = query.lastError();
            passing = plan_.kind == BackendKind::Sqlite ? isPassingSqliteFault(error)
                                                        : isPassingSqlState(odbclink::sqlStates(query));
        } // the query must be gone before the connection it runs on is closed
        const bool linkLost = odbclink::connectionDead(database_);
        if (linkLost)
            close();
        if (linkLost && access == Access::Read && attempt == 1)
            continue; // a read is safe to send once more over a new connection
        if (linkLost)
            throw PassingDatabaseFault(messageOf(error));
        if (passing) {
            lockedAt_ = std::chrono::steady_clock::now();
            lockedMessage_ = messageOf(error);
            throw PassingDatabaseFault(lockedMessage_);
        }
        throw RvxError(messageOf(error));
    }
}

bool AdoConnection::tryExecute(QSqlQuery &query, const QString &sql, const QVariantList &values) {
    query.setForwardOnly(true);
    if (values.isEmpty())
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

QString AdoConnection::messageOf(const QSqlError &error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}
