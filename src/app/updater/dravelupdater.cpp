// DravelUpdater: started by the bridge once it has downloaded a new build, as
//     DravelUpdater '<downloaded file>' [the bridge's own arguments]
// It installs the build beside itself in place of DravelRVX and starts it (see handoverjob.h).
#include "core/bridge/launchoptions.h"
#include "core/platform/paths.h"
#include "updater/handoverjob.h"
#include "updater/updaterlog.h"

#include <QCoreApplication>
#include <QLockFile>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QString programFolder = QCoreApplication::applicationDirPath();
    const auto handOver = readHandOver(QCoreApplication::arguments(), programFolder);
    if (!handOver) {
        std::fputs("gebruik: DravelUpdater '<gedownload bestand>' [argumenten van de koppeling]\n", stderr);
        return LaunchOptions::usageExitCode;
    }
    const UpdaterLog log(ProgramFolders(handOver->workingFolder).logs());

    // Two updaters on one program file would swap it under each other.
    QLockFile running(joinPath(programFolder, QStringLiteral("DravelUpdater.lock")));
    running.setStaleLockTime(0);
    if (!running.tryLock(0))
        return refuseHandOver(*handOver, log);
    return runHandOver(*handOver, trustedReleaseKey(), log);
}
