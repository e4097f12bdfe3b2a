#include "core/update/programbackup.h"

#include "core/platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool backUpProgramFile(const QString &executablePath) {
    const QFileInfo executable(executablePath);
    const QString folder = ProgramFolders(executable.absolutePath()).programBackups();
    if (!QDir().mkpath(folder))
        return false;
    QFile source(executablePath);
    QSaveFile copy(joinPath(folder, executable.fileName()));
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly))
        return false;
    copy.setPermissions(source.permissions());
    constexpr qint64 blockSize = 256 * 1024;
    while (!source.atEnd()) {
        const QByteArray block = source.read(blockSize);
        if (block.isEmpty() || copy.write(block) != block.size()) {
            copy.cancelWriting();
            return false;
        }
    }
    return copy.commit();
}
