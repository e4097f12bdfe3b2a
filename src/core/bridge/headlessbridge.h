#pragma once

#include "core/bridge/bookingslot.h"
#include "core/bridge/bridgecore.h"
#include "core/bridge/ordertally.h"
#include "core/settings/settingsfile.h"

#include <QObject>

#include <memory>

class Clock;
class OperatorPort;

// The running bridge without a window, for a service: the same working parts, started and ended in the
// window's order minus the window's own steps (tray, caption, placement on screen). Every line of the
// activity log also goes to standard output as it is appended.
class HeadlessBridge : public QObject {
    Q_OBJECT

public:
    HeadlessBridge(const QString &folder, const Clock &clock, OperatorPort &operatorPort);
    ~HeadlessBridge() override;

    // Where the booking plugs in, before start(); until then every record is accepted and nothing is booked.
    void plugInBooking(BookingPort &booking, const AnswerForm &answerForm) {
        booking_.plugIn(booking, answerForm);
    }

    // The settings file read into memory and taken into the settings, without starting anything: enough
    // for a database test. Not together with start().
    void loadSettings();
    // The timer starts counting, the settings file is read, the working folders are made and the settings
    // restored. Runs once.
    void start();
    // A close request (a stop signal): close-time dump of the log, settings saved; quitRequested follows
    // at once, or when the running scan has finished.
    void close();
    // After the event loop: settings saved when no save happened since the restore, exit dump, settings
    // file written. Runs once, and only after start().
    void end();

    BridgeCore &core() { return *core_; }
    const OrderTally &tally() const { return tally_; }

signals:
    void quitRequested();

private:
    void readSettingsFile();
    void echo(const QString &line);
    void echoWholeLog();

    BookingSlot booking_;
    OrderTally tally_;
    std::unique_ptr<BridgeCore> core_;
    // Read from the settings file and written back unchanged, so the window finds its own entries.
    WindowPlacement placement_;
    bool started_ = false;
    bool closed_ = false;
    bool ended_ = false;
};
