#include "core/platform/atomicfile.h"

#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"

#include <QDir>
#include <QFileInfo>

#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace {

QString systemError() {
    return systemErrorText(errno);
}

bool syncFolderOf(const QString &path) {
    return syncFolder(QFileInfo(path).absolutePath());
}

} // namespace

bool syncFolder(const QString &folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return synced;
}

void throwWriteFailure(const QString &path, int error) {
    throw RvxError(QStringLiteral("Kan bestand %1 niet schrijven: %2")
                       .arg(QDir::toNativeSeparators(path), systemErrorText(error)));
}

AtomicFile::AtomicFile(const QString &path, QFileDevice::Permissions permissions)
    : path_(path)
    , file_(path) {
    // Buffered, QSaveFile would report a write into a full disk as taken and then commit an empty file.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw RvxError(QStringLiteral("Kan bestand %1 niet aanmaken: %2")
                           .arg(QDir::toNativeSeparators(path_), systemErrorText(file_.errorString())));
    if (permissions && !file_.setPermissions(permissions))
        fail(systemErrorText(file_.errorString()));
}

void AtomicFile::write(const QByteArray &bytes) {
    if (file_.write(bytes) != bytes.size() || file_.error() != QFileDevice::NoError)
        fail(systemErrorText(file_.errorString()));
}

void AtomicFile::commit() {
    if (file_.error() != QFileDevice::NoError)
        fail(systemErrorText(file_.errorString()));
    if (!file_.flush())
        fail(systemErrorText(file_.errorString()));
    if (::fsync(file_.handle()) != 0)
        fail(systemError());
    if (!file_.commit())
        throw RvxError(QStringLiteral("Kan bestand %1 niet schrijven: %2")
                           .arg(QDir::toNativeSeparators(path_), systemErrorText(file_.errorString())));
    if (!syncFolderOf(path_))
        throw RvxError(QStringLiteral("Bestand %1 is geschreven, maar de map kon niet worden bijgewerkt op "
                                      "schijf: %2")
                           .arg(QDir::toNativeSeparators(path_), systemError()));
}

void AtomicFile::fail(const QString &reason) {
    file_.cancelWriting();
    throw RvxError(
        QStringLiteral("Kan bestand %1 niet schrijven: %2").arg(QDir::toNativeSeparators(path_), reason));
}

namespace {

void writeWhole(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions) {
    AtomicFile file(path, permissions);
    file.write(content);
    file.commit();
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &content) {
    writeWhole(path, content, {});
}

void writeFileAtomically(const QString &path, const QByteArray &content,
                         QFileDevice::Permissions permissions) {
    writeWhole(path, content, permissions);
}

void writePrivateFileAtomically(const QString &path, const QByteArray &content) {
    writeWhole(path, content, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

FileBatch::~FileBatch() {
    discard();
}

void FileBatch::discard() {
    for (const Entry &entry : std::as_const(files_)) {
        if (entry.fd >= 0)
            ::close(entry.fd);
        ::unlink(QFile::encodeName(entry.path).constData());
    }
    files_.clear();
    folders_.clear();
}

void FileBatch::add(const QString &path, const QByteArray &content, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) {
        if (::unlink(name.constData()) != 0 && errno != ENOENT)
            fail(path, errno);
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }
    if (fd < 0)
        fail(path, errno);
    files_.append({path, fd});
    for (qsizetype done = 0; done < content.size();) {
        const ssize_t written = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(path, written < 0 ? errno : ENOSPC);
        done += written;
    }
    folders_.insert(QFileInfo(path).absolutePath());
}

void FileBatch::absorb(FileBatch &other) {
    files_.append(std::exchange(other.files_, {}));
    folders_.unite(std::exchange(other.folders_, {}));
}

void FileBatch::addFolder(const QString &folder) {
    folders_.insert(folder);
}

namespace {

// A file system on the machine's own disks, where syncfs() makes every file and name on it durable at
// once. On a share it need not: there the server is asked file by file (fsync).
bool onLocalDisk(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0xF2F52010: // F2FS
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

} // namespace

void FileBatch::commit() {
    // Every file's write-out is started before the first wait, so that the disk takes them together.
    for (const Entry &entry : std::as_const(files_))
        ::sync_file_range(entry.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    // Per local file system one sync, once all the batch's files are written: it makes every one of them
    // there durable with their names, where a sync per file would wait for the disk once per file. An
    // answer and its backup copy then cost no wait of their own.
    QHash<dev_t, bool> localDisk;
    QHash<dev_t, int> syncedDisk; // device: the syncfs() result (0 or errno)
    for (Entry &entry : files_) {
        struct stat status {};
        if (::fstat(entry.fd, &status) != 0)
            fail(entry.path, errno);
        auto local = localDisk.constFind(status.st_dev);
        if (local == localDisk.cend())
            local = localDisk.insert(status.st_dev, onLocalDisk(entry.fd));
        if (*local) {
            auto synced = syncedDisk.constFind(status.st_dev);
            if (synced == syncedDisk.cend())
                synced = syncedDisk.insert(status.st_dev, ::syncfs(entry.fd) == 0 ? 0 : errno);
            if (*synced != 0)
                fail(entry.path, *synced);
        } else if (::fsync(entry.fd) != 0) {
            fail(entry.path, errno);
        }
        const int closed = ::close(entry.fd);
        entry.fd = -1;
        if (closed != 0)
            fail(entry.path, errno);
    }
    for (const QString &folder : std::as_const(folders_)) {
        struct stat status {};
        if (::stat(QFile::encodeName(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
            syncedDisk.value(status.st_dev, -1) == 0)
            continue; // its names went to disk with that sync
        if (!syncFolder(folder))
            throw RvxError(QStringLiteral("Map %1 kon niet worden bijgewerkt op schijf: %2")
                               .arg(QDir::toNativeSeparators(folder), systemError()));
    }
    files_.clear();
    folders_.clear();
}

void FileBatch::fail(const QString &path, int error) {
    throwWriteFailure(path, error);
}
