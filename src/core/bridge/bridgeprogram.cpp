#include "core/bridge/bridgeprogram.h"

#include "core/bridge/bridgefront.h"
#include "core/bridge/failurehandler.h"
#include "core/bridge/launchoptions.h"
#include "core/platform/versioninfo.h"

#include <QCoreApplication>

BridgeProgram::Parts::Parts(const QString &folder, const Clock &clock, RandomSource &random,
                            OperatorPort &operatorPort)
    : bridge(folder, clock, operatorPort)
    , booking(bridge.core().settings, bridge.core().log, bridge.core().folders, clock, random) {
    bridge.plugInBooking(booking.rides, booking.answer);
}

BridgeProgram::BridgeProgram(const LaunchOptions &options, FailureHandler &failures)
    : failures_(failures) {
    QCoreApplication::setApplicationName(QStringLiteral("Vorta Dravel koppeling voor RVX"));
    QCoreApplication::setApplicationVersion(programVersion());
    folder_ = workingFolder(options, QCoreApplication::applicationDirPath());
}

// The handler must not outlive the bridge it writes to, whichever way the program leaves.
BridgeProgram::~BridgeProgram() {
    failures_.set({});
}

bool BridgeProgram::takeWorkingFolder(const std::function<void(const QString &)> &refuse) {
    termination_ = std::make_unique<TerminationSignals>();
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
    failures_.set([&running](const QString &message) { running.core().reportFailure(message); });
    QObject::connect(&running, &RunningBridge::quitRequested, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    if (termination_)
        QObject::connect(termination_.get(), &TerminationSignals::closeRequested, &running,
                         [&front] { front.requestClose(); });

    running.start();
    const int code = QCoreApplication::exec();
    running.end();
    failures_.set({});
    if (lock_)
        lock_->release();
    return code;
}
