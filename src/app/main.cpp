#include "core/booking/orderbooking.h"
#include "core/bridge/connectioncheck.h"
#include "core/bridge/consoleoperator.h"
#include "core/bridge/headlessapplication.h"
#include "core/bridge/headlessbridge.h"
#include "core/bridge/launchoptions.h"
#include "core/bridge/servicenotifier.h"
#include "core/bridge/servicestatus.h"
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

// Makes the working folder and takes its lock: one bridge per folder. False, once `refuse` has said why,
// when this bridge may not start there.
bool takeWorkingFolder(const QString &folder, SingleInstanceLock &instance,
                       void (*refuse)(const QString &message)) {
    if (const QString unusable = makeWorkingFolder(folder); !unusable.isEmpty()) {
        refuse(unusable);
        return false;
    }
    if (!instance.acquire()) {
        refuse(instance.refusal());
        return false;
    }
    return true;
}

QStringList commandLine(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Vorta Dravel koppeling voor RVX"));
    QCoreApplication::setApplicationVersion(programVersion());
}

// The bridge as a service: the window's start and end order without the window's own steps, systemd told
// how it is doing. Exit code 0 after a stop signal, 1 when it could not start.
int runHeadless(int argc, char *argv[], const LaunchOptions &options) {
    HeadlessApplication app(argc, argv);
    nameApplication();
    TerminationSignals termination;

    const QString folder = workingFolder(options, QCoreApplication::applicationDirPath());
    SingleInstanceLock instance{ProgramFolders(folder)};
    if (!takeWorkingFolder(folder, instance, printError))
        return 1;

    SystemClock clock;
    ConsoleOperator console;
    HeadlessBridge bridge(folder, clock, console);
    BridgeCore &core = bridge.core();
    SystemRandom random;
    booking::OrderBooking booking(core.settings, core.log, core.folders, clock, random);
    bridge.plugInBooking(booking.rides);
    app.setFailureHandler([&core](const QString &message) { core.reportFailure(message); });

    ServiceNotifier service;
    ServiceStatus status(core.settings, core.poller, core.log, bridge.tally(), clock);
    QObject::connect(&status, &ServiceStatus::statusChanged, &service, &ServiceNotifier::status);
    QObject::connect(&bridge, &HeadlessBridge::quitRequested, &app, &QCoreApplication::quit);
    QObject::connect(&termination, &TerminationSignals::closeRequested, &bridge, [&] {
        service.stopping();
        bridge.close();
    });

    bridge.start();
    checkWorkingFolders(core.folders, core.log, nullptr);
    service.ready();
    service.status(status.line());

    const int code = HeadlessApplication::exec();
    bridge.end();
    app.setFailureHandler({});
    return code;
}

// "TEST" from the terminal, with the settings of the working folder; nothing is started or written.
int runDatabaseTest(int argc, char *argv[], const LaunchOptions &options) {
    HeadlessApplication app(argc, argv);
    nameApplication();
    const QString folder = workingFolder(options, QCoreApplication::applicationDirPath());
    SystemClock clock;
    ConsoleOperator console;
    HeadlessBridge bridge(folder, clock, console);
    bridge.loadSettings();
    SystemRandom random;
    BridgeCore &core = bridge.core();
    booking::OrderBooking booking(core.settings, core.log, core.folders, clock, random);
    return testDatabaseOnce(booking.database.ADO);
}

} // namespace

int main(int argc, char *argv[]) {
    const LaunchOptions options = parseLaunchOptions(commandLine(argc, argv));
    switch (options.mode) {
    case LaunchOptions::Mode::Help:
    case LaunchOptions::Mode::Version:
        std::fputs(options.text.toLocal8Bit().constData(), stdout);
        return 0;
    case LaunchOptions::Mode::Invalid:
        printError(options.text);
        return LaunchOptions::usageExitCode;
    case LaunchOptions::Mode::Headless:
        return runHeadless(argc, argv, options);
    case LaunchOptions::Mode::TestDatabase:
        return runDatabaseTest(argc, argv, options);
    case LaunchOptions::Mode::Window:
        break;
    }

    RvxApplication app(argc, argv);
    nameApplication();
    // The window hides to the tray; the program ends by a close request only.
    RvxApplication::setQuitOnLastWindowClosed(false);
    // From here on a stop signal waits in the event loop's queue until the window can take it.
    TerminationSignals termination;

    const QString programFolder = workingFolder(options, QCoreApplication::applicationDirPath());
    SingleInstanceLock instance{ProgramFolders(programFolder)};
    if (!takeWorkingFolder(programFolder, instance, refuseToStart))
        return 1;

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
    // destruction steps below have run. The updater lives beside the program, whatever the working folder.
    UpdaterHandOver handOver{ProgramFolders(QCoreApplication::applicationDirPath()),
                             QCoreApplication::arguments().mid(1)};
    const UpdateLog updateLog = [&core](const QString &line) {
        core.log.append(line);
    };
    WindowUpdateNotifier notifier(
        {core.folders, dialogs, clock, [&](const QString &file) { handOver.request(file); }, updateLog});
    AppUpdate update(dialogs, notifier, programUpdateSettings(programVersion()));
    update.setLog(updateLog);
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
