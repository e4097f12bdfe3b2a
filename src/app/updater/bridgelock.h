#pragma once

#include <QString>

#include <optional>

// The process that holds the bridge's lock file, or nothing when the lock is free. Looking does not take
// the lock, so a bridge that starts at that moment is never refused because of it. The kernel's table of
// file locks answers for any kind of lock on the file (QLockFile's, or a plain flock); where that table
// cannot be read, the process named in the lock file counts while it lives. A holder whose number the
// kernel does not tell (an open-file lock) is -1.
std::optional<qint64> bridgeLockHolder(const QString &lockPath);

// The bridge's lock file in a working folder.
QString bridgeLockPath(const QString &workingFolder);
