#include "core/platform/freename.h"

#include "core/platform/atomicfile.h"
#include "core/platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace freename {
namespace {

bool present(const QByteArray &path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// File systems without hard links (some network shares) refuse link(); there a check and a rename is
// the best there is.
bool noHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EMLINK;
}

} // namespace

bool publish(const QString &stagedPath, const QString &folder, const QStringList &names) {
    const QByteArray staged = QFile::encodeName(stagedPath);
    struct stat st {};
    if (::lstat(staged.constData(), &st) != 0)
        return true; // published and cleaned up by an earlier call
    if (st.st_nlink > 1) {
        // An earlier call linked it and was stopped before it removed the staged name.
        ::unlink(staged.constData());
        return true;
    }
    for (const QString &name : names) {
        const QString targetPath = joinPath(folder, name);
        const QByteArray target = QFile::encodeName(targetPath);
        if (::link(staged.constData(), target.constData()) == 0) {
            ::unlink(staged.constData());
            return true;
        }
        const int error = errno;
        if (error == EEXIST)
            continue;
        if (!noHardLinks(error))
            throwWriteFailure(targetPath, error);
        if (present(target))
            continue;
        if (::rename(staged.constData(), target.constData()) != 0)
            throwWriteFailure(targetPath, errno);
        return true;
    }
    return false;
}

bool anyFree(const QString &folder, const QStringList &names) {
    for (const QString &name : names) {
        if (!present(QFile::encodeName(joinPath(folder, name))))
            return true;
    }
    return false;
}

} // namespace freename
