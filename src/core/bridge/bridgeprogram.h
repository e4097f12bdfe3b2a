#pragma once

#include "core/booking/orderbooking.h"
#include "core/bridge/runningbridge.h"
#include "core/bridge/singleinstance.h"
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
    // After the application object: names it and finds the working folder.
    BridgeProgram(const LaunchOptions &options, FailureHandler &failures);
    ~BridgeProgram();

    const QString &folder() const { return folder_; }

    // From here on a stop signal waits in the event loop's queue until the front can take it. The working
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
    FailureHandler &failures_;
    std::unique_ptr<TerminationSignals> termination_;
    std::optional<SingleInstanceLock> lock_;
    SystemClock clock_;
    SystemRandom random_;
    std::unique_ptr<Parts> parts_;
};
