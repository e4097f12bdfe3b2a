/*
 * Keeps one bridge per program folder with an exclusive flock on a lock file in the RVX folder,
 * held for as long as the object keeps its descriptor open. acquire() creates or opens the file,
 * takes the lock without waiting and records errno when either step fails. refusal() turns that
 * errno into the operator's message, so it is read only after a failed acquire(). release() and
 * the destructor close the descriptor, which lets go of the lock; the file stays.
 */
#include "core/bridge/singleinstance.h"

#include "core/platform/paths.h"
#include "core/platform/systemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock(const ProgramFolders &folders)
    : programFolder_(folders.program())
    , rvxFolder_(folders.rvx())
    , path_(joinPath(folders.rvx(), QStringLiteral("DravelRVX.lock"))) {}

SingleInstanceLock::~SingleInstanceLock() {
    release();
}

bool SingleInstanceLock::acquire() {
    if (fd_ >= 0)
        return true;
    makePrivateFolder(rvxFolder_);
    // O_NOFOLLOW refuses a symbolic link in place of the lock file, and 0600 leaves the file to
    // its owner.
    const int fd =
        ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    // LOCK_NB makes a lock held by another bridge fail at once with EWOULDBLOCK instead of
    // waiting; refusal() tells that case apart from every other error.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    error_ = 0;
    // Who holds it, for an admin who looks (in the lines QLockFile writes, which its readers take); the lock
    // itself is the flock, not this text.
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                              QCoreApplication::applicationName().toUtf8() + '\n' +
                              QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() +
                              '\n' + QSysInfo::bootUniqueId() + '\n';
    if (::ftruncate(fd_, 0) == 0 && ::write(fd_, holder.constData(), size_t(holder.size())) < 0) {
        // The text is a courtesy: the lock holds without it.
    }
    return true;
}

void SingleInstanceLock::release() {
    if (fd_ < 0)
        return;
    ::close(fd_); // lets go of the lock
    fd_ = -1;
}

QString SingleInstanceLock::refusal() const {
    if (error_ == EWOULDBLOCK)
        return QStringLiteral(
                   "De RVX koppeling draait al vanuit de map %1. Een tweede koppeling zou elke order dubbel "
                   "boeken en wordt daarom niet gestart. Gebruik het programma dat al draait (pictogram "
                   "in het systeemvak) of sluit het eerst af.")
            .arg(QDir::toNativeSeparators(programFolder_));
    // Any other errno, from open or from flock, is named through systemErrorText in this second
    // message.
    return QStringLiteral(
               "De RVX koppeling kan haar slotbestand in de map %1 niet aanmaken (%2). Zonder dat "
               "slot kan een tweede koppeling op dezelfde map starten en elke order dubbel boeken; "
               "de koppeling wordt daarom niet gestart. Zorg dat deze map beschrijfbaar is.")
        .arg(QDir::toNativeSeparators(rvxFolder_), systemErrorText(error_));
}
