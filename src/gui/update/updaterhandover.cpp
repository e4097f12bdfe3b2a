#include "gui/update/updaterhandover.h"

#include <QCoreApplication>
#include <QProcess>

UpdaterHandOver::UpdaterHandOver(ProgramFolders folders, QStringList bridgeArguments)
    : folders_(std::move(folders))
    , bridgeArguments_(std::move(bridgeArguments)) {}

void UpdaterHandOver::request(const QString &downloadedFile) {
    launch_ = updaterLaunch(folders_, downloadedFile, bridgeArguments_);
    // exit() rather than quit(): quit() asks every window to close first, and the main window's close
    // request would dump the log and save the settings a second time. exit() ends the modal window's
    // loop and the application's loop as soon as the click that asked for it has returned.
    QCoreApplication::exit(0);
}

bool UpdaterHandOver::launchIfRequested() const {
    if (!launch_)
        return false;
    return QProcess::startDetached(launch_->program, launch_->arguments);
}
