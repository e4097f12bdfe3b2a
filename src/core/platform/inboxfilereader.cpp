#include "core/platform/inboxfilereader.h"

#include "core/platform/checkedinboxfile.h"
#include "core/platform/clock.h"

#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <fcntl.h>

namespace {

InboxFileReader::Result notReadable(const CheckedInboxFile &file) {
    InboxFileReader::Result result;
    result.size = file.size();
    if (file.verdict() == CheckedInboxFile::Verdict::TooLarge) {
        result.status = InboxFileReader::Status::TooLarge;
        result.message = file.tooLargeText();
    } else {
        result.status = InboxFileReader::Status::NotARegularFile;
        result.kind = file.kind();
    }
    return result;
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
    observations_.removeIf([this](const auto &entry) { return !seenThisScan_.contains(entry.key()); });
    waits_.removeIf([this](const auto &entry) { return !seenThisScan_.contains(entry.key()); });
}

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

bool InboxFileReader::stableLongEnough(const QString &path, qint64 size, qint64 modifiedNs) {
    const QDateTime now = clock_.now();
    auto it = observations_.find(path);
    if (it == observations_.end() || it->size != size || it->modifiedNs != modifiedNs) {
        observations_.insert(path, Observation{size, modifiedNs, now});
        return false;
    }
    return it->since.msecsTo(now) >= stableForMs;
}

InboxFileReader::Result InboxFileReader::read(const QString &path, qint64 sizeLimit) {
    seenThisScan_.insert(path);
    const CheckedInboxFile file(path, sizeLimit);
    if (file.verdict() != CheckedInboxFile::Verdict::Readable)
        return notReadable(file);
    const int fd = file.descriptor();
    const struct stat &info = file.status();
    Result result;
    result.size = info.st_size;
    result.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    result.device = info.st_dev;
    result.inode = info.st_ino;

    if (leases_ == Leases::UseWhereSupported && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        const auto releaseLease = qScopeGuard([fd] { ::fcntl(fd, F_SETLEASE, F_UNLCK); });
        result.content = file.readAll();
        result.status = Status::Read;
        waits_.remove(path);
        return result;
    }
    if (leases_ == Leases::UseWhereSupported && (errno == EAGAIN || errno == EBUSY))
        return waitForWriter(path); // someone has it open for writing

    const qint64 modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (!stableLongEnough(path, info.st_size, modifiedNs))
        return waitForWriter(path);
    observations_.remove(path);
    waits_.remove(path);
    result.content = file.readAll();
    result.status = Status::Read;
    return result;
}
