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
#include <fcntl.h>
#include <sys/stat.h>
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

void applyDurability(QSqlDatabase &database) {
    QSqlQuery query(database);
    for (const auto pragma :
         {QLatin1StringView("PRAGMA journal_mode=WAL"), QLatin1StringView("PRAGMA synchronous=FULL")}) {
        if (query.exec(pragma))
            continue;
        // Another program's lock on the file passes; the booking waits for it like for any statement.
        if (isPassingSqliteFault(query.lastError()))
            throw PassingDatabaseFault(query.lastError().text());
        throw RvxError(query.lastError().text());
    }
}

std::optional<Identity> identityOf(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

void emptyWriteAheadLog(QSqlDatabase &database, const QString &path) {
    QSqlQuery query(database);
    // The first column is 1 when a reader kept the checkpoint from finishing.
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !query.next() ||
        query.value(0).toInt() != 0)
        throw RvxError(
            QStringLiteral("Het databasebestand %1 is vervangen of verwijderd, maar een ander programma "
                           "gebruikt het oude bestand nog. Sluit dat programma; de bridge probeert "
                           "het opnieuw.")
                .arg(path));
}

} // namespace sqlitefile
