#include "core/platform/atomicfile.h"

#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"

#include <QDir>
#include <QSaveFile>

namespace {

void write(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw RvxError(QStringLiteral("Kan bestand %1 niet aanmaken: %2")
                           .arg(QDir::toNativeSeparators(path), systemErrorText(file.errorString())));
    if (permissions)
        file.setPermissions(permissions);
    if (file.write(content) != content.size() || !file.commit())
        throw RvxError(QStringLiteral("Kan bestand %1 niet schrijven: %2")
                           .arg(QDir::toNativeSeparators(path), systemErrorText(file.errorString())));
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &content) {
    write(path, content, {});
}

void writeFileAtomically(const QString &path, const QByteArray &content,
                         QFileDevice::Permissions permissions) {
    write(path, content, permissions);
}

void writePrivateFileAtomically(const QString &path, const QByteArray &content) {
    write(path, content, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
