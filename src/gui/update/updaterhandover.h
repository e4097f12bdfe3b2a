#pragma once

#include "core/platform/paths.h"
#include "core/update/handover.h"

#include <optional>

// The way from a downloaded build to the updater. The request ends the event loops at once, without a
// close request, so the program runs only its destruction steps; once they have run, main() starts the
// updater, which then finds the settings and logs written and the program file free:
//
//     UpdaterHandOver handOver{folders, QCoreApplication::arguments().mid(1)};
//     {
//         MainWindow window(..., [&handOver](const QString &file) { handOver.request(file); });
//         window.show();
//         app.exec();
//     } // the main window's destruction steps
//     handOver.launchIfRequested();
class UpdaterHandOver {
public:
    // The bridge's own arguments go to the updater, which starts the new build with them.
    explicit UpdaterHandOver(ProgramFolders folders, QStringList bridgeArguments = {});

    // Remembers the updater's start with the file and leaves the application's event loop.
    void request(const QString &downloadedFile);
    bool isRequested() const { return launch_.has_value(); }
    // Starts the updater when a hand-over was requested, without waiting for it. An updater that cannot
    // be started is not reported: the bridge is ending either way. Returns whether it started.
    bool launchIfRequested() const;

private:
    ProgramFolders folders_;
    QStringList bridgeArguments_;
    std::optional<UpdaterLaunch> launch_;
};
