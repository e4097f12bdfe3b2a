#include "core/booking/orderbooking.h"
#include "core/bridge/workingfolders.h"
#include "core/platform/clock.h"
#include "core/update/appupdate.h"
#include "core/update/updateconfig.h"
#include "gui/bridge.h"
#include "gui/connectioncheckcommand.h"
#include "gui/hoofdscherm.h"
#include "gui/operatordialogs.h"
#include "gui/programversion.h"
#include "gui/rvxapplication.h"
#include "gui/singleinstance.h"
#include "gui/terminationsignals.h"
#include "gui/update/updatecommand.h"
#include "gui/update/updaterhandover.h"
#include "gui/update/windowupdatenotifier.h"

#include <QMessageBox>

#include <cstdio>

namespace {

// With no screen to show it on (the offscreen platform), a message box would wait forever.
bool hasScreen() {
    return QGuiApplication::platformName() != QLatin1StringView("offscreen");
}

void refuseToStart(const QString &message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (hasScreen())
        QMessageBox::critical(nullptr, QApplication::applicationName(), message);
}

} // namespace

int main(int argc, char *argv[]) {
    RvxApplication app(argc, argv);
    RvxApplication::setApplicationName(QStringLiteral("Vorta Dravel koppeling voor RVX"));
    RvxApplication::setApplicationVersion(programVersion());
    // The window hides to the tray; the program ends by a close request only.
    RvxApplication::setQuitOnLastWindowClosed(false);
    // From here on a stop signal waits in the event loop's queue until the window can take it.
    TerminationSignals termination;

    const QString programFolder = QCoreApplication::applicationDirPath();
    SingleInstanceLock instance{ProgramFolders(programFolder)};
    if (!instance.acquire()) {
        refuseToStart(instance.refusal());
        return 1;
    }

    SystemClock clock;
    OperatorDialogs dialogs;
    Bridge bridge(programFolder, clock, dialogs);
    BridgeCore &core = bridge.core();
    SystemRandom random;
    booking::OrderBooking booking(core.settings, core.log, core.folders, clock, random);
    bridge.plugInBooking(booking.rides);
    ShellCommands commands;
    commands.testDatabase = [&] {
        Button3Click(booking.database.ADO, dialogs, core.log);
    };
    commands.closeDatabase = [&] {
        booking.database.ADO.close();
    };
    // The update's hand-over ends the event loop without a close request; the updater starts once the
    // destruction steps below have run.
    UpdaterHandOver handOver{core.folders};
    WindowUpdateNotifier notifier({core.folders, dialogs, clock, [&](const QString &file) {
                                       handOver.request(file);
                                   }});
    AppUpdate update(dialogs, notifier, programUpdateSettings(programVersion()));
    commands.checkForUpdate = [&] {
        runUpdateCommand(update, core.log, QCoreApplication::applicationFilePath());
    };
    commands.setUpdaterVersion = [&](const QString &version) {
        update.settings().version = version;
    };
    bridge.setCommands(std::move(commands));
    app.setFailureHandler([&bridge](const QString &message) { bridge.core().reportFailure(message); });
    QObject::connect(&bridge, &Bridge::quitRequested, &app, &QCoreApplication::quit);

    bridge.start();
    dialogs.setParentWidget(bridge.window());
    checkWorkingFolders(core.folders, core.log, hasScreen() ? &dialogs : nullptr);
    QObject::connect(&termination, &TerminationSignals::closeRequested, bridge.window(), &QWidget::close);

    const int code = RvxApplication::exec();
    bridge.end();
    app.setFailureHandler({});
    // An updater that starts the new bridge at once would otherwise be refused as a second one.
    instance.release();
    handOver.launchIfRequested();
    return code;
}
