#include "gui/singleinstance.h"

#include "core/platform/paths.h"
#include "core/platform/systemerror.h"

#include <QDir>

#include <cerrno>

SingleInstanceLock::SingleInstanceLock(const ProgramFolders &folders)
    : programFolder_(folders.program())
    , rvxFolder_(folders.rvx())
    , lock_(joinPath(folders.rvx(), QStringLiteral("DravelRVX.lock"))) {
    // A bridge that runs for months is not stale; only a dead owner makes the lock stale.
    lock_.setStaleLockTime(0);
}

bool SingleInstanceLock::acquire() {
    makePrivateFolder(rvxFolder_);
    const bool locked = lock_.tryLock(0);
    error_ = locked ? QLockFile::NoError : lock_.error();
    return locked;
}

void SingleInstanceLock::release() {
    lock_.unlock();
}

QString SingleInstanceLock::refusal() const {
    if (error_ == QLockFile::LockFailedError)
        return QStringLiteral(
                   "De RVX koppeling draait al vanuit de map %1. Een tweede koppeling zou elke order dubbel "
                   "boeken en wordt daarom niet gestart. Gebruik het programma dat al draait (pictogram "
                   "in het systeemvak) of sluit het eerst af.")
            .arg(QDir::toNativeSeparators(programFolder_));
    // QLockFile gives no system error; a permission error is the usual cause, anything else is unknown.
    const QString reason =
        error_ == QLockFile::PermissionError ? systemErrorText(EACCES) : QStringLiteral("onbekende fout");
    return QStringLiteral(
               "De RVX koppeling kan haar slotbestand in de map %1 niet aanmaken (%2). Zonder dat "
               "slot kan een tweede koppeling op dezelfde map starten en elke order dubbel boeken; "
               "de koppeling wordt daarom niet gestart. Zorg dat deze map beschrijfbaar is.")
        .arg(QDir::toNativeSeparators(rvxFolder_), reason);
}
