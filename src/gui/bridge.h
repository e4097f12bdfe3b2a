#pragma once

#include "core/bridge/bookingslot.h"
#include "core/bridge/bridgecore.h"
#include "gui/shellcommands.h"

#include <QObject>

#include <memory>

class Clock;
class Hoofdscherm;
class OperatorPort;

// The running bridge: its working parts and its window, from start to end. It keeps the order of the
// steps at start and at end; main() and the tests drive it the same way.
class Bridge : public QObject {
    Q_OBJECT

public:
    Bridge(const QString &programFolder, const Clock &clock, OperatorPort &operatorPort);
    ~Bridge() override;

    // Where the parts made after the core plug in, before start(). Without a booking every record is
    // accepted and nothing is booked or written; without a command its control does nothing.
    void plugInBooking(BookingPort &booking, const AnswerForm &answerForm) {
        booking_.plugIn(booking, answerForm);
    }
    void setCommands(ShellCommands commands);

    // Builds the window (timer, tray icon, settings file read), runs its creation handler and shows it.
    void start();
    // What follows the event loop, and the updater's hand-over: the window is destroyed, saving the
    // settings first when no save happened since the restore, then the exit dump; then the settings
    // file is written. Runs once.
    void end();

    BridgeCore &core() { return *core_; }
    Hoofdscherm *window() { return window_.get(); }

signals:
    // The window has closed and no scan is running: the event loop may end.
    void quitRequested();

private:
    void windowClosed();

    BookingSlot booking_;
    std::unique_ptr<BridgeCore> core_;
    ShellCommands commands_;
    OperatorPort &operator_;
    std::unique_ptr<Hoofdscherm> window_;
    bool ended_ = false;
};
