#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>
#include <utility>

class QSqlDatabase;

namespace sqlitefile {

// Makes the database file with the bridge's schema when it does not exist yet. The file appears whole
// or not at all: it is built under a temporary name and renamed. Throws RvxError.
void createIfMissing(const QString &path);

// A rollback journal with a full sync on every commit: a ride answered as accepted survives a power cut,
// and after every commit the file holds all it has. A write-ahead log would not do: its log and index
// are found by the file's name, so when the file is replaced under bridges that share it, the new file
// would take the old one's log for its own, and a checkpoint would write one file's pages into the other.
// A file still in write-ahead mode is turned back. Throws RvxError, PassingDatabaseFault when another
// program holds the file locked or still has it open in write-ahead mode.
void applyDurability(QSqlDatabase &database, const QString &path);
// The rollback journal's mode that applyDurability sets.
extern const char *const journalMode;

// Which file a path names: its device and inode. A file deleted or replaced under the same path gets
// another identity, even when it has the same name.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity &) const = default;
};

// The identity of the file at `path` now; none when there is no file.
std::optional<Identity> identityOf(const QString &path);

// The turn of one bridge at the file shared by several: held while a statement runs, from the check
// that the connection is still on the file at the path until after its commit. The rollback journal
// also lies beside the path by name; were a bridge on a replaced file writing while another opened the
// new one, the other would take that journal for a crashed writer's and roll it into the new file.
// An advisory lock (flock) on "<database>-rvxlock", which bridges on other machines sharing the folder
// see too where the file system passes such locks on.
class SharedFileTurn {
public:
    // Waits at most a quarter of a second for the other bridges. Throws PassingDatabaseFault when the
    // turn does not come or the lock file cannot be opened, RvxError when it cannot be locked.
    explicit SharedFileTurn(const QString &databasePath);
    ~SharedFileTurn();
    SharedFileTurn(SharedFileTurn &&other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    SharedFileTurn &operator=(SharedFileTurn &&) = delete;

private:
    int fd_ = -1;
};

} // namespace sqlitefile
