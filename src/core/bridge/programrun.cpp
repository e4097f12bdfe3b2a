#include "core/bridge/programrun.h"

#include "core/bridge/bridgeprogram.h"
#include "core/bridge/connectioncheck.h"
#include "core/bridge/consolefront.h"
#include "core/bridge/consoleoperator.h"
#include "core/bridge/headlessapplication.h"
#include "core/bridge/launchoptions.h"

#include <QStringList>

#include <cstdio>

namespace {

QStringList commandLine(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int runHeadless(int &argc, char **argv, const LaunchOptions &options) {
    HeadlessApplication app(argc, argv);
    BridgeProgram program(options, app.failureHandler());
    if (!program.takeWorkingFolder(printError))
        return 1;
    ConsoleOperator console;
    program.assemble(console);
    ConsoleFront front(program.bridge(), program.clock());
    return program.run(front);
}

int runDatabaseTest(int &argc, char **argv, const LaunchOptions &options) {
    HeadlessApplication app(argc, argv);
    BridgeProgram program(options, app.failureHandler());
    ConsoleOperator console;
    program.assemble(console);
    program.bridge().loadSettings();
    return testDatabaseOnce(program.booking().database.ADO);
}

int launchBridge(int &argc, char **argv, WindowRun runWindow) {
    const LaunchOptions options = parseLaunchOptions(commandLine(argc, argv));
    switch (options.mode) {
    case LaunchOptions::Mode::Help:
    case LaunchOptions::Mode::Version:
        std::fputs(options.text.toLocal8Bit().constData(), stdout);
        return 0;
    case LaunchOptions::Mode::Invalid:
        printError(options.text);
        return LaunchOptions::usageExitCode;
    case LaunchOptions::Mode::TestDatabase:
        return runDatabaseTest(argc, argv, options);
    case LaunchOptions::Mode::Window:
        if (runWindow)
            return runWindow(argc, argv, options);
        break;
    case LaunchOptions::Mode::Headless:
        break;
    }
    return runHeadless(argc, argv, options);
}
