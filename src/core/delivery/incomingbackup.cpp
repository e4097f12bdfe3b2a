#include "core/delivery/incomingbackup.h"

#include "core/platform/atomicfile.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"

#include <QFile>
#include <QFileInfo>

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

// Group and others may read the copy only where they may read the original; nobody but the bridge writes it.
QFileDevice::Permissions copyPermissions(QFileDevice::Permissions original) {
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (original & QFileDevice::ReadGroup)
        permissions |= QFileDevice::ReadGroup;
    if (original & QFileDevice::ReadOther)
        permissions |= QFileDevice::ReadOther;
    return permissions;
}

// A second name of the claimed file, with the copy's permissions (which change the claimed file's too:
// it is about to leave the inbox). False where that cannot be had: another file system, a share without
// hard links, a file of another owner.
bool linkWithPermissions(const QString &claimedPath, const QString &path,
                         QFileDevice::Permissions permissions) {
    const QByteArray from = QFile::encodeName(claimedPath);
    const QByteArray to = QFile::encodeName(path);
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    if (!QFile::setPermissions(path, permissions)) {
        ::unlink(to.constData());
        return false;
    }
    return true;
}

} // namespace

IncomingBackup::IncomingBackup(QString folder, const Clock &clock)
    : folder_(std::move(folder))
    , clock_(clock) {}

void IncomingBackup::store(const QString &fileName, const QString &claimedPath, const QByteArray &content,
                           QFileDevice::Permissions original, FileBatch &batch) const {
    QString path = joinPath(folder_, fileName);
    // Nearly always the name is free and the claimed file can take a second name: nothing to compare.
    if (linkWithPermissions(claimedPath, path, copyPermissions(original))) {
        batch.addFolder(folder_);
        return;
    }
    Slot slot = examine(path, content);
    const QString stamp = clock_.now().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    for (int attempt = 0; slot == Slot::Taken; ++attempt) {
        path = joinPath(folder_, stampedName(fileName, stamp, attempt));
        slot = examine(path, content);
    }
    if (slot == Slot::Free) {
        if (linkWithPermissions(claimedPath, path, copyPermissions(original))) {
            batch.addFolder(folder_);
            return;
        }
        writeFileAtomically(path, content, copyPermissions(original));
    }
}
