#include "core/update/programbackup.h"

#include "core/platform/atomicfile.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool backUpProgramFile(const QString &executablePath) {
    const QFileInfo executable(executablePath);
    const QString folder = ProgramFolders(executable.absolutePath()).programBackups();
    if (!QDir().mkpath(folder))
        return false;
    QFile source(executablePath);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    try {
        AtomicFile copy(joinPath(folder, executable.fileName()), source.permissions());
        constexpr qint64 blockSize = 256 * 1024;
        while (!source.atEnd()) {
            const QByteArray block = source.read(blockSize);
            if (block.isEmpty())
                return false;
            copy.write(block);
        }
        copy.commit();
    } catch (const RvxError &) {
        // The copy is a courtesy before an update check, which runs whether or not it could be made.
        return false;
    }
    return true;
}
