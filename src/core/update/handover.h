#pragma once

#include <QString>
#include <QStringList>

class ProgramFolders;

// Where a downloaded build is kept: "TempDownloads" beside the program, under the last part of its URL.
// Empty when that folder does not exist or the last part is no plain file name (it holds a query, a
// backslash, or is empty), so that creating the file fails.
QString downloadTargetPath(const ProgramFolders &folders, const QString &downloadFileUrl);

// How the separate updater program is started with the downloaded file: the program beside the bridge;
// its first parameter is the file's full path between apostrophes, which the updater strips itself, and
// the bridge's own arguments follow, so that the updater can start the new build the way the bridge ran
// (working folder, window or headless).
struct UpdaterLaunch {
    QString program;
    QStringList arguments;
};
UpdaterLaunch updaterLaunch(const ProgramFolders &folders, const QString &downloadedFile,
                            const QStringList &bridgeArguments = {});

// The updater's name beside the program.
QString updaterProgramName();
