/*
 * Derives every working folder from the one program folder by joining fixed names. The RVX folder
 * holds LOGS, BACKUPS (with IN and UIT) and VOORTGANG, while Backups and TempDownloads sit beside
 * it. createMissing() and tightenLoose() walk the same list from all(), whose order puts each
 * parent before its children, so one pass can make them level by level.
 */
#include "core/platform/paths.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString joinPath(const QString &folder, const QString &name) {
    return folder + QDir::separator() + name;
}

ProgramFolders::ProgramFolders(QString programFolder)
    : program_(std::move(programFolder)) {}

QString ProgramFolders::rvx() const {
    return joinPath(program_, QStringLiteral("RVX"));
}

QString ProgramFolders::logs() const {
    return joinPath(rvx(), QStringLiteral("LOGS"));
}

QString ProgramFolders::backups() const {
    return joinPath(rvx(), QStringLiteral("BACKUPS"));
}

QString ProgramFolders::incomingBackups() const {
    return joinPath(backups(), QStringLiteral("IN"));
}

QString ProgramFolders::outgoingBackups() const {
    return joinPath(backups(), QStringLiteral("UIT"));
}

QString ProgramFolders::progress() const {
    return joinPath(rvx(), QStringLiteral("VOORTGANG"));
}

QString ProgramFolders::programBackups() const {
    return joinPath(program_, QStringLiteral("Backups"));
}

QString ProgramFolders::tempDownloads() const {
    return joinPath(program_, QStringLiteral("TempDownloads"));
}

bool entryExists(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// mkdir's mode is reduced by the umask, which can only take bits away, so the folder never ends up
// wider than 0700.
bool makePrivateFolder(const QString &path) {
    return ::mkdir(QFile::encodeName(path).constData(), S_IRWXU) == 0;
}

QStringList ProgramFolders::all() const {
    return {rvx(),      logs(),           backups(),      incomingBackups(), outgoingBackups(),
            progress(), programBackups(), tempDownloads()};
}

bool ProgramFolders::createMissing() const {
    bool ok = true;
    for (const QString &folder : all()) {
        // The call stands before "&& ok" so that one failure does not skip the folders after it;
        // ok stays false once any folder has failed.
        if (!QDir(folder).exists())
            ok = makePrivateFolder(folder) && ok;
    }
    return ok;
}

QStringList ProgramFolders::tightenLoose() const {
    QStringList tightened;
    for (const QString &folder : all()) {
        // O_NOFOLLOW makes a link fail to open and O_DIRECTORY does the same for anything but a
        // folder, so both are skipped. fstat and fchmod then act on the very folder that was
        // opened.
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // The mask 07700 keeps the owner's bits and the special bits, so 0755 becomes 0700; a
        // folder already without group or other bits is neither changed nor listed.
        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
            (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, info.st_mode & 07700) == 0)
            tightened.append(folder);
        ::close(fd);
    }
    return tightened;
}
