/*
 * Reads inbox files whole once no writer may hold them. read() checks the name with lstat, opens
 * only a regular file without following links, and checks again with fstat. It then tries a read
 * lease; without one it takes the file only after its size and time stamp have stood still for
 * stableForMs. Two maps keep state per path between calls: observations_ for that stability count,
 * waits_ for how long a file has waited. A scan should call beginScan, read for each entry, then
 * endScan, which forgets the paths not read.
 */
#include "core/platform/inboxfilereader.h"

#include "core/platform/clock.h"
#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"

#include <QDir>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What an entry that is no regular file is, in the operator's words.
QString specialKind(mode_t mode) {
    if (S_ISLNK(mode))
        return QStringLiteral("een symbolische koppeling");
    if (S_ISFIFO(mode))
        return QStringLiteral("een FIFO (benoemde pijp)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("een apparaatbestand");
    if (S_ISSOCK(mode))
        return QStringLiteral("een socket");
    return QStringLiteral("geen gewoon bestand");
}

// The result carries no content and size 0, only the status and the kind for the operator.
InboxFileReader::Result notARegularFile(mode_t mode) {
    InboxFileReader::Result result;
    result.status = InboxFileReader::Status::NotARegularFile;
    result.kind = specialKind(mode);
    return result;
}

[[noreturn]] void failOpen(const QString &path, int error) {
    throw RvxError(QStringLiteral("Kan bestand %1 niet openen: %2")
                       .arg(QDir::toNativeSeparators(path), systemErrorText(error)));
}

// A broken lease is announced with SIGIO, whose default action ends the process. Our leases live only
// for the length of one read, so the announcement carries nothing we need.
void ignoreLeaseBreakSignal() {
    // A function-local static runs the check once per process; only the default disposition is
    // replaced, so a SIGIO handler installed elsewhere stays.
    static const bool done = [] {
        struct sigaction current {};
        if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGIO, SIG_IGN);
        return true;
    }();
    Q_UNUSED(done);
}

// Reads from the descriptor's current position, which is the start for a fresh descriptor, until
// end of file; sizeHint only reserves room, and content grows past it if the file grew.
QByteArray readAll(int fd, const QString &path, qint64 sizeHint) {
    QByteArray content;
    content.reserve(sizeHint);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return content;
        if (n < 0) {
            // An interrupted read is retried; any other failure throws.
            if (errno == EINTR)
                continue;
            throw RvxError(QStringLiteral("Kan bestand %1 niet lezen: %2")
                               .arg(QDir::toNativeSeparators(path), systemErrorText(errno)));
        }
        content.append(buffer, n);
    }
}

} // namespace

// Every reader makes sure SIGIO is ignored before any lease can be taken.
InboxFileReader::InboxFileReader(const Clock &clock, Leases leases)
    : clock_(clock)
    , leases_(leases) {
    ignoreLeaseBreakSignal();
}

// Only the seen set is cleared; the records of earlier scans stay until endScan.
void InboxFileReader::beginScan() {
    seenThisScan_.clear();
}

void InboxFileReader::endScan() {
    // A file not read this scan loses its stability record and its wait, so a file of that name
    // that appears later starts both counts afresh.
    observations_.removeIf([this](const auto &entry) { return !seenThisScan_.contains(entry.key()); });
    waits_.removeIf([this](const auto &entry) { return !seenThisScan_.contains(entry.key()); });
}

// The first call for a path starts its wait; the result keeps the default StillBeingWritten
// status. The wait must exceed 60000 ms: seen first at 0 ms, a call at 60000 ms gives no flag, one
// at 60500 ms sets writerHangs, and announced keeps later calls from setting it again.
InboxFileReader::Result InboxFileReader::waitForWriter(const QString &path) {
    const QDateTime now = clock_.now();
    Wait &wait = waits_[path];
    if (!wait.since.isValid())
        wait.since = now;
    Result result;
    if (!wait.announced && wait.since.msecsTo(now) > writerHangsAfterMs) {
        wait.announced = true;
        result.writerHangs = true;
    }
    return result;
}

// Any change of size or time stamp, and the first sighting, restarts the count and gives false.
// Seen at 0 ms with size 100, the same file gives false at 1500 ms and true at 2000 ms.
bool InboxFileReader::stableLongEnough(const QString &path, qint64 size, qint64 modifiedNs) {
    const QDateTime now = clock_.now();
    auto it = observations_.find(path);
    if (it == observations_.end() || it->size != size || it->modifiedNs != modifiedNs) {
        observations_.insert(path, Observation{size, modifiedNs, now});
        return false;
    }
    return it->since.msecsTo(now) >= stableForMs;
}

InboxFileReader::Result InboxFileReader::read(const QString &path, const QByteArray &nativePath) {
    // Marked before any check, so a file that throws or is refused still keeps its records through
    // endScan.
    seenThisScan_.insert(path);
    const QByteArray native = nativePath.isEmpty() ? QFile::encodeName(path) : nativePath;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        failOpen(path, errno);
    if (S_ISDIR(info.st_mode))
        failOpen(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        return notARegularFile(info.st_mode);
    // O_NOFOLLOW and the second look close the gap in which the entry could be swapped for a link or FIFO.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    // ELOOP from O_NOFOLLOW means the name became a symbolic link after lstat.
    if (fd < 0 && errno == ELOOP)
        return notARegularFile(S_IFLNK);
    if (fd < 0)
        failOpen(path, errno);
    // From here on the descriptor is closed on every return and on every throw.
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &info) != 0)
        failOpen(path, errno);
    // A folder swapped in after lstat also ends here and is reported as not a regular file.
    if (!S_ISREG(info.st_mode))
        return notARegularFile(info.st_mode);
    Result result;
    result.size = info.st_size;
    // Milliseconds are truncated: 10 s and 999999999 ns give 10999.
    result.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;

    // On Linux a read lease is granted only while no process has the file open for writing, so
    // holding it means no writer is active during the read.
    if (leases_ == Leases::UseWhereSupported && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        // The lease is released on leaving this block, also when readAll throws.
        const auto releaseLease = qScopeGuard([fd] { ::fcntl(fd, F_SETLEASE, F_UNLCK); });
        result.content = readAll(fd, path, info.st_size);
        result.status = Status::Read;
        // Clearing the wait lets a later rewrite under this name start a new hang timer.
        waits_.remove(path);
        return result;
    }
    // EAGAIN or EBUSY means a writer holds the file; any other lease failure falls through to the
    // stability check. With Leases::Never errno is not consulted, since no lease call was made.
    if (leases_ == Leases::UseWhereSupported && (errno == EAGAIN || errno == EBUSY))
        return waitForWriter(path); // someone has it open for writing

    // Nanoseconds catch a change within the same millisecond that modifiedMs would miss.
    const qint64 modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (!stableLongEnough(path, info.st_size, modifiedNs))
        return waitForWriter(path);
    // Both records are dropped, so a later file of this name is watched from the start.
    observations_.remove(path);
    waits_.remove(path);
    result.content = readAll(fd, path, info.st_size);
    result.status = Status::Read;
    return result;
}
