#pragma once

#include "core/booking/orderbooking.h"
#include "core/bridge/runningbridge.h"
#include "core/bridge/singleinstance.h"
#include "core/bridge/stopdeadline.h"
#include "core/bridge/terminationsignals.h"
#include "core/platform/clock.h"
#include "core/platform/randomsource.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BridgeFront;
class FailureHandler;
class OperatorPort;
struct LaunchOptions;

// A program around one running bridge, whatever its front: the application named, stop signals turned
// into close requests, the working folder made and locked, the bridge with the real clock, random
// numbers and booking, and every failure no operation caught written to its log.
class BridgeProgram {
public:
    // Where a program started without --folder works when its own folder is a system folder or cannot be
    // written: in the user's own data folder (an operator at a desktop), or nowhere (a service, which must
    // be told where its settings are).
    enum class WithoutFolder { PersonalDataFolder, Refuse };

    // After the application object: names it and finds the working folder.
    BridgeProgram(const LaunchOptions &options, FailureHandler &failures, WithoutFolder withoutFolder);
    ~BridgeProgram();

    const QString &folder() const { return folder_; }
    // Why this program has no working folder (see WithoutFolder::Refuse), or an empty text.
    const QString &folderRefusal() const { return folderRefusal_; }

    // From here on a stop signal waits in the event loop's queue until the front can take it, and the
    // program ends a few seconds after it whatever holds the bridge (StopDeadline). The working
    // folder is made and locked: one bridge per folder. False, once `refuse` has said why, when this
    // bridge may not start there.
    bool takeWorkingFolder(const std::function<void(const QString &)> &refuse);
    // The bridge on the working folder with its booking plugged in; `operatorPort` answers its questions.
    void assemble(OperatorPort &operatorPort);

    // After assemble().
    RunningBridge &bridge() { return parts_->bridge; }
    booking::OrderBooking &booking() { return parts_->booking; }
    const Clock &clock() const { return clock_; }

    // Starts the bridge with its front, runs the event loop until the bridge has closed, and ends the
    // bridge. Returns the loop's exit code; the lock is let go, so that a bridge started at once (by the
    // updater) is not refused as a second one.
    int run(BridgeFront &front);

private:
    struct Parts {
        Parts(const QString &folder, const Clock &clock, RandomSource &random, OperatorPort &operatorPort);
        RunningBridge bridge;
        booking::OrderBooking booking;
    };

    QString folder_;
    QString folderRefusal_;
    FailureHandler &failures_;
    std::unique_ptr<TerminationSignals> termination_;
    // Watches until the whole bridge, its database connection included, is gone.
    std::unique_ptr<StopDeadline> stopDeadline_;
    std::optional<SingleInstanceLock> lock_;
    SystemClock clock_;
    SystemRandom random_;
    std::unique_ptr<Parts> parts_;
};
