/*
 * Finds the process that holds the bridge's lock file by looking the file's device and inode up in
 * the kernel's lock table. Where that table cannot be read, it falls back to the process number
 * QLockFile recorded in the file. A missing file means no holder.
 */
#include "updater/bridgelock.h"

#include "core/platform/paths.h"

#include <QFile>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Lines of /proc/locks: "1: FLOCK  ADVISORY  WRITE 4711 fd:01:123456 0 EOF"; a waiting request has "->"
// after the number and holds nothing.
std::optional<std::optional<qint64>> holderFromKernel(const struct stat &file) {
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Builds the key that /proc/locks prints in its sixth field, e.g. major 8, minor 1, inode
    // 123456 gives "08:01:123456".
    const QByteArray device = QByteArray::number(major(file.st_dev), 16).rightJustified(2, '0') + ':' +
                              QByteArray::number(minor(file.st_dev), 16).rightJustified(2, '0') + ':' +
                              QByteArray::number(quint64(file.st_ino));
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.value(1) == "->" || fields[5] != device)
            continue;
        bool ok = false;
        const qint64 pid = fields[4].toLongLong(&ok);
        // The first matching line decides; a number that is unreadable or not positive gives -1:
        // held, by an unknown process.
        return std::optional<qint64>(ok && pid > 0 ? pid : -1);
    }
    // Table read, no line for this file: the lock is free.
    return std::optional<std::optional<qint64>>(std::optional<qint64>());
}

std::optional<qint64> holderFromLockFile(const QString &lockPath) {
    QLockFile record(lockPath);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!record.getLockInfo(&pid, &host, &application) || pid <= 0)
        return std::nullopt;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return std::nullopt;
    // Signal 0 only probes; EPERM means the process lives under another user.
    if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
        return pid;
    return std::nullopt;
}

} // namespace

std::optional<qint64> bridgeLockHolder(const QString &lockPath) {
    struct stat file {};
    if (::stat(QFile::encodeName(lockPath).constData(), &file) != 0)
        return std::nullopt;
    // An empty outer result means the table could not be read.
    if (const auto fromKernel = holderFromKernel(file))
        return *fromKernel;
    return holderFromLockFile(lockPath);
}

QString bridgeLockPath(const QString &workingFolder) {
    return joinPath(ProgramFolders(workingFolder).rvx(), QStringLiteral("DravelRVX.lock"));
}
