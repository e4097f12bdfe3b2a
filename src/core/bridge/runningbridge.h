#pragma once

#include "core/bridge/bookingslot.h"
#include "core/bridge/bridgecore.h"
#include "core/bridge/ordertally.h"
#include "core/settings/settingsfile.h"

#include <QObject>

#include <functional>

class BridgeFront;
class Clock;
class OperatorPort;

// The bridge from its start to its end, with or without a window: its working parts and the one order of
// the steps at start, at a close request and at the end. A front (the window, the console) adds its own
// steps where the order calls it.
class RunningBridge : public QObject {
    Q_OBJECT

public:
    RunningBridge(const QString &folder, const Clock &clock, OperatorPort &operatorPort);
    ~RunningBridge() override;

    // Where the booking plugs in, before start(); until then every record is accepted and nothing is booked.
    void plugInBooking(BookingPort &booking, const AnswerForm &answerForm) {
        booking_.plugIn(booking, answerForm);
    }
    // The front this bridge shows itself through, until it is set to none; without one the bridge runs
    // unseen.
    void setFront(BridgeFront *front);

    // The settings file read into memory and taken into the settings, without starting anything: enough
    // for a database test. Not together with start().
    void loadSettings();
    // The timer starts counting, the settings file is read, the working folders are made and the settings
    // restored; the front's steps follow, then the working folders are checked. Runs once.
    void start();
    // A close request: close-time dump of the log, settings saved; quitRequested follows at once, or when
    // the running scan has finished (a close chosen during a scan is handled between two inbox files).
    // Runs once, and only after start().
    void close();
    // After the event loop: the timer stops, the settings are saved when no save happened since the
    // restore, the exit dump is written, the front goes, and the settings file is written. Runs once, and
    // only after start().
    void end();

    bool started() const { return started_; }
    BridgeCore &core() { return core_; }
    const OrderTally &tally() const { return tally_; }

signals:
    // The bridge has closed and no scan is running: the event loop may end.
    void quitRequested();

private:
    void readSettingsFile();
    WindowPlacement placement() const;
    // Runs `then` at once when no scan runs, else once the running scan has finished.
    void afterRunningScan(std::function<void()> then);

    BookingSlot booking_;
    OrderTally tally_;
    BridgeCore core_;
    BridgeFront *front_ = nullptr;
    // Read from the settings file; written back unless a window says where it is now.
    WindowPlacement restoredPlacement_;
    bool started_ = false;
    bool closed_ = false;
    bool ended_ = false;
};
