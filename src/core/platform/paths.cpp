#include "core/platform/paths.h"

#include <QDir>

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

bool ProgramFolders::createMissing() const {
    bool ok = true;
    for (const QString &folder : {rvx(), logs(), backups(), incomingBackups(), outgoingBackups(), progress(),
                                  programBackups(), tempDownloads()}) {
        if (!QDir(folder).exists())
            ok = QDir().mkdir(folder) && ok;
    }
    return ok;
}
