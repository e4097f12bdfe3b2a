#include "core/bridge/bridgeprogram.h"
#include "core/bridge/consoleoperator.h"
#include "core/bridge/programrun.h"
#include "core/platform/versioninfo.h"
#include "core/update/appupdate.h"
#include "core/update/updateconfig.h"
#include "gui/connectioncheckcommand.h"
#include "gui/hoofdscherm.h"
#include "gui/operatordialogs.h"
#include "gui/rvxapplication.h"
#include "gui/update/updatecommand.h"
#include "gui/update/updaterhandover.h"
#include "gui/update/windowupdatenotifier.h"
#include "gui/windowfront.h"

#include <QMessageBox>

namespace {

void refuseToStart(const QString &message) {
    printError(message);
    if (hasScreen())
        QMessageBox::critical(nullptr, QApplication::applicationName(), message);
}

// The bridge with its window, the tray icon and the update check.
int runWindow(int &argc, char **argv, const LaunchOptions &options) {
    RvxApplication app(argc, argv);
    // The window hides to the tray; the program ends by a close request only.
    RvxApplication::setQuitOnLastWindowClosed(false);
    BridgeProgram program(options, app.failureHandler());
    if (!program.takeWorkingFolder(refuseToStart))
        return 1;
    OperatorDialogs dialogs;
    program.assemble(dialogs);
    BridgeCore &core = program.bridge().core();

    // The update's hand-over ends the event loop without a close request; the updater starts once the
    // bridge has ended. The updater lives beside the program, whatever the working folder.
    UpdaterHandOver handOver{ProgramFolders(QCoreApplication::applicationDirPath()),
                             QCoreApplication::arguments().mid(1)};
    const UpdateLog updateLog = [&core](const QString &line) {
        core.log.append(line);
    };
    WindowUpdateNotifier notifier({core.folders, dialogs, program.clock(),
                                   [&](const QString &file) { handOver.request(file); }, updateLog});
    AppUpdate update(dialogs, notifier, programUpdateSettings(programVersion()));
    update.setLog(updateLog);
    ShellCommands commands;
    commands.testDatabase = [&] {
        Button3Click(program.booking().database.ADO, dialogs, core.log);
    };
    commands.closeDatabase = [&] {
        program.booking().database.ADO.close();
    };
    commands.checkForUpdate = [&] {
        runUpdateCommand(update, core.log, QCoreApplication::applicationFilePath());
    };
    commands.setUpdaterVersion = [&](const QString &version) {
        update.settings().version = version;
    };
    WindowFront front(program.bridge(), dialogs, std::move(commands));
    dialogs.setParentWidget(front.window());

    const int code = program.run(front);
    handOver.launchIfRequested();
    return code;
}

} // namespace

int main(int argc, char *argv[]) {
    return launchBridge(argc, argv, runWindow);
}
