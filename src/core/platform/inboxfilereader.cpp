#include "core/platform/inboxfilereader.h"

#include "core/platform/clock.h"
#include "core/platform/rvxerror.h"

#include <QDir>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failOpen(const QString &path, int error) {
    throw RvxError(QStringLiteral("Kan bestand %1 niet openen: %2")
                       .arg(QDir::toNativeSeparators(path), systemError(error)));
}

// A broken lease is announced with SIGIO, whose default action ends the process. Our leases live only
// for the length of one read, so the announcement carries nothing we need.
void ignoreLeaseBreakSignal() {
    static const bool done = [] {
        struct sigaction current {};
        if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGIO, SIG_IGN);
        return true;
    }();
    Q_UNUSED(done);
}

QByteArray readAll(int fd, const QString &path, qint64 sizeHint) {
    QByteArray content;
    content.reserve(sizeHint);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return content;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw RvxError(QStringLiteral("Kan bestand %1 niet lezen: %2")
                               .arg(QDir::toNativeSeparators(path), systemError(errno)));
        }
        content.append(buffer, n);
    }
}

} // namespace

InboxFileReader::InboxFileReader(const Clock &clock, Leases leases)
    : clock_(clock)
    , leases_(leases) {
    ignoreLeaseBreakSignal();
}

void InboxFileReader::beginScan() {
    seenThisScan_.clear();
}

void InboxFileReader::endScan() {
    for (auto it = observations_.begin(); it != observations_.end();) {
        if (seenThisScan_.contains(it.key()))
            ++it;
        else
            it = observations_.erase(it);
    }
}

bool InboxFileReader::stableLongEnough(const QString &path, qint64 size, qint64 modifiedNs) {
    seenThisScan_.insert(path);
    const QDateTime now = clock_.now();
    auto it = observations_.find(path);
    if (it == observations_.end() || it->size != size || it->modifiedNs != modifiedNs) {
        observations_.insert(path, Observation{size, modifiedNs, now});
        return false;
    }
    return it->since.msecsTo(now) >= stableForMs;
}

InboxFileReader::Result InboxFileReader::read(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        failOpen(path, errno);
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        failOpen(path, errno);
    if (S_ISDIR(info.st_mode))
        failOpen(path, EISDIR);
    Result result;
    result.size = info.st_size;
    result.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;

    if (leases_ == Leases::UseWhereSupported && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        const auto releaseLease = qScopeGuard([fd] { ::fcntl(fd, F_SETLEASE, F_UNLCK); });
        result.content = readAll(fd, path, info.st_size);
        result.status = Status::Read;
        return result;
    }
    if (leases_ == Leases::UseWhereSupported && (errno == EAGAIN || errno == EBUSY))
        return result; // someone has it open for writing

    const qint64 modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (!stableLongEnough(path, info.st_size, modifiedNs))
        return result;
    observations_.remove(path);
    result.content = readAll(fd, path, info.st_size);
    result.status = Status::Read;
    return result;
}
