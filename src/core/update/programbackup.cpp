/*
 * Makes the copy taken before an update check. copyFileAtomically streams the source in 256 KiB
 * blocks into an AtomicFile and commits it only after the last block. backUpProgramFile creates
 * the backup folder, copies the program there with the program's own permissions, and turns any
 * RvxError into false.
 */
#include "core/update/programbackup.h"

#include "core/platform/atomicfile.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void copyFileAtomically(const QString &source, const QString &target, QFileDevice::Permissions permissions) {
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        throw RvxError(QStringLiteral("Kan %1 niet lezen: %2")
                           .arg(QDir::toNativeSeparators(source), systemErrorText(from.errorString())));
    AtomicFile copy(target, permissions);
    constexpr qint64 blockSize = 256 * 1024;
    while (!from.atEnd()) {
        const QByteArray block = from.read(blockSize);
        // An empty block before the end means the read failed. Throwing here leaves commit
        // unreached, so the target is not replaced by a partial copy.
        if (block.isEmpty())
            throw RvxError(QStringLiteral("Kan %1 niet lezen: %2")
                               .arg(QDir::toNativeSeparators(source), systemErrorText(from.errorString())));
        copy.write(block);
    }
    copy.commit();
}

bool backUpProgramFile(const QString &executablePath) {
    const QFileInfo executable(executablePath);
    const QString folder = ProgramFolders(executable.absolutePath()).programBackups();
    // The folder is made before the executable is checked, so it can appear even when the
    // executable is missing.
    if (!QDir().mkpath(folder) || !executable.isFile())
        return false;
    try {
        // The permissions are read from the executable itself, so the copy carries the same mode
        // bits, the execute bit included.
        copyFileAtomically(executablePath, joinPath(folder, executable.fileName()),
                           QFile::permissions(executablePath));
    } catch (const RvxError &) {
        // The copy is a courtesy before an update check, which runs whether or not it could be made.
        return false;
    }
    return true;
}
