/*
 * Sets up and runs one bridge process. The constructor names the application and settles the
 * working folder, takeWorkingFolder installs stop handling and locks the folder, and assemble
 * builds the bridge with its booking. run wires failures and signals to that bridge around the
 * event loop. run reaches the parts that assemble makes and lets go of the lock that
 * takeWorkingFolder took, so the calls belong in that order.
 */
#include "core/bridge/bridgeprogram.h"

#include "core/bridge/bridgefront.h"
#include "core/bridge/failurehandler.h"
#include "core/bridge/launchoptions.h"
#include "core/platform/versioninfo.h"

#include <QCoreApplication>
#include <QDir>

BridgeProgram::Parts::Parts(const QString &folder, const Clock &clock, RandomSource &random,
                            OperatorPort &operatorPort)
    : bridge(folder, clock, operatorPort)
    , booking(bridge.core().settings, bridge.core().log, bridge.core().folders, clock, random) {
    // The booking is made from the bridge's settings, log and folders, so it can only be plugged
    // in once the bridge is built.
    bridge.plugInBooking(booking.rides, booking.answer);
}

BridgeProgram::BridgeProgram(const LaunchOptions &options, FailureHandler &failures,
                             WithoutFolder withoutFolder)
    : failures_(failures) {
    QCoreApplication::setApplicationName(QStringLiteral("Vorta Dravel koppeling voor RVX"));
    QCoreApplication::setApplicationVersion(programVersion());
    folder_ = workingFolder(options, QCoreApplication::applicationDirPath());
    // When a folder was given on the command line, no check or fallback applies here.
    if (!options.folder.isEmpty())
        return;
    // Installed under /usr the program must not fill a system folder with settings, logs and orders.
    const QString unusable = whyProgramFolderUnusable(folder_);
    if (unusable.isEmpty())
        return;
    if (withoutFolder == WithoutFolder::PersonalDataFolder) {
        folder_ = personalDataFolder();
        return;
    }
    folderRefusal_ =
        QStringLiteral("De programmamap %1 kan geen werkmap zijn (%2). Geef met --folder de map met "
                       "DravelRVX.xml en de werkmappen, bijvoorbeeld --folder /var/lib/dravelrvx.")
            .arg(QDir::toNativeSeparators(folder_), unusable);
}

// The handler must not outlive the bridge it writes to, whichever way the program leaves.
BridgeProgram::~BridgeProgram() {
    failures_.set({});
}

bool BridgeProgram::takeWorkingFolder(const std::function<void(const QString &)> &refuse) {
    termination_ = std::make_unique<TerminationSignals>();
    stopDeadline_ = std::make_unique<StopDeadline>();
    // Each refusal returns before the next step, so no lock is taken on a folder that could not be
    // made.
    if (const QString unusable = makeWorkingFolder(folder_); !unusable.isEmpty()) {
        refuse(unusable);
        return false;
    }
    lock_.emplace(ProgramFolders(folder_));
    if (!lock_->acquire()) {
        refuse(lock_->refusal());
        return false;
    }
    return true;
}

void BridgeProgram::assemble(OperatorPort &operatorPort) {
    parts_ = std::make_unique<Parts>(folder_, clock_, random_, operatorPort);
}

int BridgeProgram::run(BridgeFront &front) {
    RunningBridge &running = bridge();
    // Failures that no operation caught go to this bridge's log from here until run clears the
    // handler.
    failures_.set([&running](const QString &message) { running.core().reportFailure(message); });
    QObject::connect(&running, &RunningBridge::quitRequested, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    if (termination_) {
        QObject::connect(termination_.get(), &TerminationSignals::closeRequested, &running,
                         [&front] { front.requestClose(); });
        QObject::connect(termination_.get(), &TerminationSignals::reloadRequested, &running,
                         &RunningBridge::reloadSettings);
    }

    running.start();
    const int code = QCoreApplication::exec();
    // The bridge ends after the loop returns and before the handler is cleared, so failures during
    // its end still reach the log.
    running.end();
    failures_.set({});
    if (lock_)
        lock_->release();
    return code;
}
