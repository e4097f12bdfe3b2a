#include "core/platform/atomicfile.h"

#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError() {
    return systemErrorText(errno);
}

// A rename is only durable once the folder that holds the name is synced.
bool syncFolderOf(const QString &path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return synced;
}

} // namespace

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
