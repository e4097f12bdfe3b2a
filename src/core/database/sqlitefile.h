#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

class QSqlDatabase;

namespace sqlitefile {

// Makes the database file with the bridge's schema when it does not exist yet. The file appears whole
// or not at all: it is built under a temporary name and renamed. Throws RvxError.
void createIfMissing(const QString &path);

// Write-ahead log with a full sync on every commit: a ride answered as accepted survives a power cut.
// Throws RvxError, PassingDatabaseFault when another program holds the file locked.
void applyDurability(QSqlDatabase &database);

// Which file a path names: its device and inode. A file deleted or replaced under the same path gets
// another identity, even when it has the same name.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity &) const = default;
};

// The identity of the file at `path` now; none when there is no file.
std::optional<Identity> identityOf(const QString &path);

// Before the connection to a file that was deleted or replaced is closed: SQLite leaves the write-ahead
// log of a file that has moved beside the path, where a new database would take its pages for its own.
// Moves everything of the log into the old file and empties it. Throws RvxError when it cannot, because
// another program still reads the old file; the connection must then stay open to try again.
void emptyWriteAheadLog(QSqlDatabase &database, const QString &path);

} // namespace sqlitefile
