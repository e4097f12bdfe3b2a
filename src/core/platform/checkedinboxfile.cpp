/*
 * Opens an inbox entry once and judges it by what was opened. The name is first looked at with
 * lstat; only a regular file is opened, and its status is then taken again with fstat on the
 * descriptor. The constructor settles the verdict: NotARegularFile by default, TooLarge or
 * Readable once a regular file is open. readAll then reads only through that descriptor and
 * enforces the limit a second time while reading, and the destructor closes the descriptor.
 */
#include "core/platform/checkedinboxfile.h"

#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString nativePath(const QString &path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void failOpen(const QString &path, int error) {
    throw RvxError(
        QStringLiteral("Kan bestand %1 niet openen: %2").arg(nativePath(path), systemErrorText(error)));
}

[[noreturn]] void failRead(const QString &path, int error) {
    throw RvxError(
        QStringLiteral("Kan bestand %1 niet lezen: %2").arg(nativePath(path), systemErrorText(error)));
}

// Shows no decimals for an exact number of MB and one otherwise: 67108864 bytes gives "64",
// 1572864 gives "1.5".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / double(1 << 20), 'f', bytes % (1 << 20) == 0 ? 0 : 1);
}

} // namespace

CheckedInboxFile::CheckedInboxFile(const QString &path, qint64 sizeLimit, const QByteArray &nativePath)
    : path_(path)
    , sizeLimit_(sizeLimit) {
    // An empty nativePath means the name is encoded from the text path.
    const QByteArray native = nativePath.isEmpty() ? QFile::encodeName(path) : nativePath;
    // A look at the name before opening it: opening a device can already do something. lstat neither
    // follows nor blocks; O_NOFOLLOW and the look at the descriptor close the gap until the open.
    if (::lstat(native.constData(), &info_) != 0)
        failOpen(path, errno);
    // A folder is reported as an open failure with EISDIR rather than as a kind of entry.
    if (S_ISDIR(info_.st_mode))
        failOpen(path, EISDIR);
    // Links, FIFOs, devices and sockets are never opened: fd_ stays -1 and the verdict stays
    // NotARegularFile, with info_ holding the lstat mode that kind() names.
    if (!S_ISREG(info_.st_mode))
        return;
    // O_NONBLOCK keeps the open from waiting on a FIFO swapped in after lstat, and O_NOCTTY keeps
    // a terminal device from becoming the controlling terminal.
    fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    // ELOOP from O_NOFOLLOW means the name became a symbolic link after lstat, so it is recorded
    // as a link for kind().
    if (fd_ < 0 && errno == ELOOP) {
        info_.st_mode = S_IFLNK;
        return;
    }
    if (fd_ < 0)
        failOpen(path, errno);
    // The error is fstat's own errno, EISDIR when a folder now stands under the name, or 0 when
    // the entry may be judged.
    const int error = ::fstat(fd_, &info_) != 0 ? errno : S_ISDIR(info_.st_mode) ? EISDIR : 0;
    if (error != 0) {
        ::close(fd_); // no destructor runs for a constructor that throws
        fd_ = -1;
        failOpen(path, error);
    }
    // An entry swapped for a FIFO or device after lstat stays NotARegularFile; its descriptor
    // stays open until the destructor.
    if (!S_ISREG(info_.st_mode))
        return;
    // The comparison is strict: a file of exactly sizeLimit_ bytes is Readable.
    verdict_ = info_.st_size > sizeLimit_ ? Verdict::TooLarge : Verdict::Readable;
}

CheckedInboxFile::~CheckedInboxFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// For a link the mode comes from lstat or from the S_IFLNK set after ELOOP, since no descriptor
// exists.
QString CheckedInboxFile::kind() const {
    const mode_t mode = info_.st_mode;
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

QString CheckedInboxFile::tooLargeText() const {
    return QStringLiteral(
               "Bestand %1 is %2 MB groot (%3 bytes), groter dan de grens van %4 MB voor inkomende "
               "bestanden; het wordt niet ingelezen en blijft in de inkomende map staan. De grens "
               "staat als %5_Text in DravelRVX.xml")
        .arg(nativePath(path_), megabytes(size()), QString::number(size()), megabytes(sizeLimit_),
             sizeLimitEntry);
}

// pread at an explicit offset leaves the descriptor's position alone, so each call reads from the
// start again.
QByteArray CheckedInboxFile::readAll() const {
    if (verdict_ != Verdict::Readable)
        throw RvxError(
            verdict_ == Verdict::TooLarge
                ? tooLargeText()
                : QStringLiteral("Bestand %1 is %2, geen gewoon bestand").arg(nativePath(path_), kind()));
    QByteArray content;
    // The size from fstat only sizes the buffer; a file that has shrunk or grown meanwhile is read
    // to its real end.
    content.reserve(size());
    char buffer[65536];
    for (qint64 offset = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n == 0)
            return content;
        if (n < 0) {
            // An interrupted read is retried at the same offset, so no bytes are skipped.
            if (errno == EINTR)
                continue;
            failRead(path_, errno);
        }
        offset += n;
        // It was within the limit when it was opened; one that grows past it meanwhile is refused as well.
        if (offset > sizeLimit_)
            throw RvxError(
                QStringLiteral("Bestand %1 groeide tijdens het lezen voorbij de grens van %2 MB voor "
                               "inkomende bestanden; het wordt niet ingelezen")
                    .arg(nativePath(path_), megabytes(sizeLimit_)));
        // Appended only after the limit check, so content never holds more than sizeLimit_ bytes.
        content.append(buffer, n);
    }
}
