#include "core/inbox/inboxfilereader.h"

#include "core/platform/checkedinboxfile.h"
#include "core/platform/clock.h"

#include <QScopeGuard>
#include <QStringDecoder>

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

// How the text's root element ends: "</name>", or "/>" where its start tag closes it at once. The root is
// the first tag that is not a declaration, comment or doctype; empty when there is none.
QString rootEnd(QStringView head) {
    for (qsizetype at = head.indexOf(u'<'); at >= 0 && at + 1 < head.size();
         at = head.indexOf(u'<', at + 1)) {
        const QChar first = head.at(at + 1);
        if (first == u'?' || first == u'!')
            continue;
        qsizetype end = at + 1;
        while (end < head.size() && !head.at(end).isSpace() && head.at(end) != u'>' && head.at(end) != u'/')
            ++end;
        const qsizetype tagEnd = head.indexOf(u'>', end);
        if (tagEnd > 0 && head.at(tagEnd - 1) == u'/')
            return QStringLiteral("/>");
        return QLatin1StringView("</") + head.mid(at + 1, end - at - 1) + QLatin1Char('>');
    }
    return {};
}

// Whether the text ends as its root element does (white space after it allowed). Only its first and last
// kilobytes are looked at, in the text's own encoding (UTF-16 behind a byte-order mark).
bool endsWithRootClosed(const QByteArray &content) {
    constexpr qsizetype edge = 1024;
    const bool utf16le = content.startsWith("\xff\xfe");
    const bool utf16be = content.startsWith("\xfe\xff");
    const auto decode = [&](QByteArrayView bytes) {
        if (utf16le)
            return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes).operator QString();
        if (utf16be)
            return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes).operator QString();
        return QString::fromLatin1(bytes);
    };
    const QByteArrayView all(content);
    const QString head = decode(all.first(qMin(all.size(), edge)));
    qsizetype tailStart = qMax<qsizetype>(0, all.size() - edge);
    if ((utf16le || utf16be) && tailStart % 2 != 0)
        ++tailStart;
    const QString tail = decode(all.sliced(tailStart)).trimmed();
    const QString end = rootEnd(head);
    return !end.isEmpty() && tail.endsWith(end);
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
    unfinished_.removeIf([this](const auto &entry) { return !seenThisScan_.contains(entry.key()); });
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

bool InboxFileReader::stoodStill(QHash<QString, Observation> &seen, const QString &path, qint64 size,
                                 qint64 modifiedNs, qint64 forMs) const {
    const QDateTime now = clock_.now();
    auto it = seen.find(path);
    if (it == seen.end() || it->size != size || it->modifiedNs != modifiedNs) {
        seen.insert(path, Observation{size, modifiedNs, now});
        return false;
    }
    return it->since.msecsTo(now) >= forMs;
}

InboxFileReader::Result InboxFileReader::read(const QString &path, qint64 sizeLimit,
                                              const QByteArray &nativePath) {
    seenThisScan_.insert(path);
    const CheckedInboxFile file(path, sizeLimit, nativePath);
    if (file.verdict() != CheckedInboxFile::Verdict::Readable)
        return notReadable(file);
    const int fd = file.descriptor();
    const struct stat &info = file.status();
    Result result;
    result.size = info.st_size;
    result.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    result.device = info.st_dev;
    result.inode = info.st_ino;

    const qint64 modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // A writer may close the file between rounds of writing: an unfinished text waits until it has not
    // changed for a while, and is taken as it is then.
    const auto finishedOrLeftAlone = [&](Result &read) {
        if (endsWithRootClosed(read.content) ||
            stoodStill(unfinished_, path, info.st_size, modifiedNs, unfinishedForMs))
            unfinished_.remove(path);
        else
            read = Result(); // still being written, for all we can tell
    };
    if (leases_ == Leases::UseWhereSupported && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        const auto releaseLease = qScopeGuard([fd] { ::fcntl(fd, F_SETLEASE, F_UNLCK); });
        result.content = file.readAll();
        result.status = Status::Read;
        waits_.remove(path);
        finishedOrLeftAlone(result);
        return result;
    }
    if (leases_ == Leases::UseWhereSupported && (errno == EAGAIN || errno == EBUSY))
        return waitForWriter(path); // someone has it open for writing

    if (!stoodStill(observations_, path, info.st_size, modifiedNs, stableForMs))
        return waitForWriter(path);
    observations_.remove(path);
    waits_.remove(path);
    result.content = file.readAll();
    result.status = Status::Read;
    finishedOrLeftAlone(result);
    return result;
}
