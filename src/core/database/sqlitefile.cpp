#include "core/database/sqlitefile.h"

#include "core/database/databasefault.h"
#include "core/database/sqlscript.h"
#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sqlitefile {
namespace {

RvxError creationError(const QString &path, const QSqlError &error) {
    return RvxError(QStringLiteral("De database %1 kon niet worden aangemaakt: %2").arg(path, error.text()));
}

void runSchema(QSqlDatabase &database, const QString &path) {
    if (!database.open())
        throw creationError(path, database.lastError());
    QSqlQuery query(database);
    const QStringList statements = splitSqlScript(sqliteSchemaScript());
    for (const QString &statement : statements) {
        if (!query.exec(statement))
            throw creationError(path, query.lastError());
    }
}

// The dispatch rows hold passengers' names, addresses and phone numbers: the file is its owner's alone,
// whatever the umask. SQLite gives its journal and write-ahead log the mode of the database file.
void createPrivateFile(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int error = fd < 0 ? errno : ::fchmod(fd, 0600) != 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    if (error != 0)
        throw RvxError(QStringLiteral("De database %1 kon niet worden aangemaakt: %2")
                           .arg(path, systemErrorText(error)));
}

} // namespace

void createIfMissing(const QString &path) {
    if (QFileInfo::exists(path))
        return;
    const QString building = path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    const QString connectionName = QStringLiteral("rvx-sqlite-create-") + building;
    QFile::remove(building);
    try {
        createPrivateFile(building);
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            database.setDatabaseName(building);
            runSchema(database, path);
            database.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    } catch (...) {
        QSqlDatabase::removeDatabase(connectionName);
        QFile::remove(building);
        throw;
    }
    // Another bridge may have made it meanwhile; theirs stands.
    if (!QFile::rename(building, path)) {
        QFile::remove(building);
        if (!QFileInfo::exists(path))
            throw RvxError(QStringLiteral("De database %1 kon niet worden aangemaakt.").arg(path));
    }
}

// The journal is deleted at every commit. Emptying it (TRUNCATE) or zeroing its header (PERSIST) instead
// would be as safe for a replaced file: a journal is taken for a crashed writer's ("hot") and rolled into
// the file at the path only when it holds at least one byte that is not zero, so what either leaves after
// a finished transaction is never hot, for the old file or a new one; a journal holds a transaction only
// from its first write to the commit, all within the writer's turn (SharedFileTurn), which every other
// bridge waits for before it opens the file. Neither is faster here, though: both sync the journal once
// more per commit (five syncs instead of four), which costs what the saved folder entry gains
// (bench_database, fourteen rounds each, alternating: DELETE and TRUNCATE within each other's spread).
// PERSIST would also keep old pages of passengers' rides beside the file, as large as the largest order.
const char *const journalMode = "DELETE";

void applyDurability(QSqlDatabase &database, const QString &path) {
    QSqlQuery query(database);
    // Out of write-ahead mode only when no other connection has the file open in it: it answers busy, or
    // names the mode it stays in.
    const bool journalSet =
        query.exec(QLatin1StringView("PRAGMA journal_mode=") + QLatin1StringView(journalMode)) &&
        query.next();
    if (!journalSet && !isPassingSqliteFault(query.lastError()))
        throw RvxError(query.lastError().text());
    if (!journalSet ||
        query.value(0).toString().compare(QLatin1StringView(journalMode), Qt::CaseInsensitive) != 0)
        throw PassingDatabaseFault(
            QStringLiteral(
                "Het databasebestand %1 staat in write-ahead-modus of is vergrendeld door een ander "
                "programma; de bridge gebruikt het pas als dat programma het loslaat.")
                .arg(path));
    query.finish();
    if (query.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return;
    // Another program's lock on the file passes; the booking waits for it like for any statement.
    if (isPassingSqliteFault(query.lastError()))
        throw PassingDatabaseFault(query.lastError().text());
    throw RvxError(query.lastError().text());
}

std::optional<Identity> identityOf(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

namespace {

constexpr std::chrono::milliseconds turnWait{250};
constexpr std::chrono::milliseconds turnPoll{5};

bool sameFile(int fd, const QByteArray &path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

SharedFileTurn::SharedFileTurn(const QString &databasePath) {
    const QString lockPath = databasePath + QStringLiteral("-rvxlock");
    const QByteArray encoded = QFile::encodeName(lockPath);
    const auto deadline = std::chrono::steady_clock::now() + turnWait;
    for (;;) {
        fd_ = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) // its folder on a share that is gone may come back
            throw PassingDatabaseFault(QStringLiteral("Het slotbestand %1 kon niet worden geopend: %2")
                                           .arg(lockPath, systemErrorText(errno)));
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            // A lock file deleted meanwhile is one nobody else looks at any more.
            if (sameFile(fd_, encoded))
                return;
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            ::close(fd_);
            throw RvxError(QStringLiteral("Het slotbestand %1 kon niet worden vergrendeld: %2")
                               .arg(lockPath, systemErrorText(error)));
        }
        ::close(fd_);
        fd_ = -1;
        if (std::chrono::steady_clock::now() >= deadline)
            throw PassingDatabaseFault(
                QStringLiteral("Het databasebestand %1 is bezet door een andere bridge.").arg(databasePath));
        std::this_thread::sleep_for(turnPoll);
    }
}

SharedFileTurn::~SharedFileTurn() {
    if (fd_ >= 0)
        ::close(fd_); // lets go of the lock
}

} // namespace sqlitefile
