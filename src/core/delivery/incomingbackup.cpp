#include "core/delivery/incomingbackup.h"

#include "core/platform/atomicfile.h"
#include "core/platform/checkedinboxfile.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"
#include "core/platform/timestamps.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Slot { Free, HoldsSameContent, Taken };

Slot examine(const QString &path, const QByteArray &content) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Slot::Free;
    if (!info.isFile() || info.size() != content.size())
        return Slot::Taken;
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly))
        return Slot::Taken;
    return existing.readAll() == content ? Slot::HoldsSameContent : Slot::Taken;
}

// "order.xml" -> "order_20261209140507123.xml"; a counter follows if even that name is taken.
QString stampedName(const QString &fileName, const QString &stamp, int attempt) {
    const QFileInfo name(fileName);
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    const QString base = name.suffix().isEmpty() ? fileName : name.completeBaseName();
    const QString counter = attempt == 0 ? QString() : QLatin1Char('_') + QString::number(attempt);
    return base + QLatin1Char('_') + stamp + counter + suffix;
}

// A second name of the opened file itself (through its descriptor, so that a name swapped meanwhile does
// not count), private to the bridge's user; the claimed file's mode changes with it, as it is about to leave
// the inbox. False where that cannot be had: a file another user owns or that has other names, another file
// system, a share without hard links.
bool linkOpenedFile(const CheckedInboxFile &claimed, const QString &path) {
    const struct stat &info = claimed.status();
    if (claimed.descriptor() < 0 || info.st_uid != ::geteuid() || info.st_nlink != 1)
        return false;
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(claimed.descriptor());
    const QByteArray to = QFile::encodeName(path);
    if (::fchmod(claimed.descriptor(), S_IRUSR | S_IWUSR) != 0)
        return false;
    return ::linkat(AT_FDCWD, opened.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

IncomingBackup::IncomingBackup(QString folder, const Clock &clock)
    : folder_(std::move(folder))
    , clock_(clock) {}

void IncomingBackup::store(const QString &fileName, const CheckedInboxFile &claimed,
                           const QByteArray &content, FileBatch &batch) const {
    QString path = joinPath(folder_, fileName);
    // Nearly always the name is free and the claimed file can take a second name: nothing to compare.
    if (linkOpenedFile(claimed, path)) {
        batch.addFolder(folder_);
        return;
    }
    Slot slot = examine(path, content);
    const QString stamp = timestamps::compact(clock_.now(), true);
    for (int attempt = 0; slot == Slot::Taken; ++attempt) {
        path = joinPath(folder_, stampedName(fileName, stamp, attempt));
        slot = examine(path, content);
    }
    if (slot == Slot::Free) {
        if (linkOpenedFile(claimed, path)) {
            batch.addFolder(folder_);
            return;
        }
        writeFileAtomically(path, content, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}
