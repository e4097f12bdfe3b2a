/*
 * Chooses one launch mode from the command line and runs it. Help, version and invalid input print
 * their text and exit before any application object is made. A window run goes to the given window
 * runner; every other mode makes a HeadlessApplication. Those modes build a BridgeProgram that
 * refuses a working folder it cannot use, and then assemble it with a console operator.
 */
#include "core/bridge/programrun.h"

#include "core/bridge/bridgeprogram.h"
#include "core/bridge/connectioncheck.h"
#include "core/bridge/consolefront.h"
#include "core/bridge/consoleoperator.h"
#include "core/bridge/headlessapplication.h"
#include "core/bridge/launchoptions.h"
#include "core/bridge/preflightcheck.h"
#include "core/platform/systemzone.h"
#include "core/settings/settingsfile.h"

#include <QStringList>

#include <cstdio>

namespace {

QStringList commandLine(int argc, char **argv) {
    QStringList arguments;
    // Arguments are decoded from the local 8-bit encoding, the same encoding the output uses when
    // it is written.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Without a window nobody sees a bridge run on defaults (processing off, inbox and outbox "/"), nor a
// database test made with them, so a settings file that cannot be used stops both before they start.
// Says why on standard error, with `consequence`.
bool mayStartHere(const BridgeProgram &program, const QString &consequence) {
    // A refused working folder is reported before the settings file is looked at.
    if (!program.folderRefusal().isEmpty()) {
        printError(program.folderRefusal());
        return false;
    }
    const QString problem = settingsFileProblem(settingsFilePath(program.folder()));
    if (problem.isEmpty())
        return true;
    printError(problem + QStringLiteral(". ") + consequence +
               QStringLiteral(": geef met --folder de map met DravelRVX.xml, of herstel het bestand."));
    return false;
}

} // namespace

int runHeadless(int &argc, char **argv, const LaunchOptions &options) {
    HeadlessApplication app(argc, argv);
    BridgeProgram program(options, app.failureHandler(), BridgeProgram::WithoutFolder::Refuse);
    // Order matters: the settings file is checked before takeWorkingFolder runs, and assembly
    // follows only when both pass.
    if (!mayStartHere(program, QStringLiteral("De koppeling start niet zonder haar instellingen")) ||
        !program.takeWorkingFolder(printError))
        return 1;
    ConsoleOperator console;
    program.assemble(console);
    // The front must outlive program.run, since it registers itself with the bridge and
    // unregisters in its destructor.
    ConsoleFront front(program.bridge(), program.clock());
    return program.run(front);
}

int runDatabaseTest(int &argc, char **argv, const LaunchOptions &options) {
    HeadlessApplication app(argc, argv);
    BridgeProgram program(options, app.failureHandler(), BridgeProgram::WithoutFolder::Refuse);
    if (!mayStartHere(program, QStringLiteral("De database wordt zonder de instellingen niet getest")))
        return 1;
    ConsoleOperator console;
    program.assemble(console);
    // Loads only the settings, without starting the bridge, so the connection test uses the values
    // from the settings file.
    program.bridge().loadSettings();
    return testDatabaseOnce(program.booking().database.ADO);
}

int runCheck(int &argc, char **argv, const LaunchOptions &options) {
    HeadlessApplication app(argc, argv);
    BridgeProgram program(options, app.failureHandler(), BridgeProgram::WithoutFolder::Refuse);
    // The check mode skips mayStartHere, because the preflight reports an unusable settings file
    // as one of its own lines.
    if (!program.folderRefusal().isEmpty()) {
        printError(program.folderRefusal());
        return 1;
    }
    ConsoleOperator console;
    program.assemble(console);
    BridgeCore &core = program.bridge().core();
    return PreflightCheck(core.folders, core.settings, program.booking().database.ADO).run();
}

int launchBridge(int &argc, char **argv, WindowRun runWindow) {
    systemzone::hold();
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
    case LaunchOptions::Mode::Check:
        return runCheck(argc, argv, options);
    case LaunchOptions::Mode::Window:
        // Without a window runner, a window request falls through to the headless run.
        if (runWindow)
            return runWindow(argc, argv, options);
        break;
    case LaunchOptions::Mode::Headless:
        break;
    }
    return runHeadless(argc, argv, options);
}
