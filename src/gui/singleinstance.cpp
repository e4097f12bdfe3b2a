#include "gui/singleinstance.h"

#include "core/platform/paths.h"

#include <QDir>

SingleInstanceLock::SingleInstanceLock(const ProgramFolders &folders)
    : programFolder_(folders.program())
    , rvxFolder_(folders.rvx())
    , lock_(joinPath(folders.rvx(), QStringLiteral("DravelRVX.lock"))) {
    // A bridge that runs for months is not stale; only a dead owner makes the lock stale.
    lock_.setStaleLockTime(0);
}

bool SingleInstanceLock::acquire() {
    QDir().mkdir(rvxFolder_);
    return lock_.tryLock(0) || lock_.error() != QLockFile::LockFailedError;
}

QString SingleInstanceLock::refusal() const {
    return QStringLiteral(
               "De RVX koppeling draait al vanuit de map %1. Een tweede koppeling zou elke order dubbel "
               "boeken en wordt daarom niet gestart. Gebruik het programma dat al draait (pictogram "
               "in het systeemvak) of sluit het eerst af.")
        .arg(QDir::toNativeSeparators(programFolder_));
}
