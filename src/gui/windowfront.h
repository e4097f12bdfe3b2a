#pragma once

#include "core/bridge/bridgefront.h"
#include "gui/shellcommands.h"

#include <QObject>

#include <memory>

class Hoofdscherm;
class OperatorPort;
class RunningBridge;

// The front of a bridge with a window: the main window with its tray icon, built at once so that its
// pages show the settings as the bridge restores them. The window gets its caption and tray tooltip,
// shows itself centred, and goes before the settings file is written at the end.
class WindowFront : public QObject, public BridgeFront {
    Q_OBJECT

public:
    // Without a command its control does nothing.
    WindowFront(RunningBridge &bridge, OperatorPort &operatorPort, ShellCommands commands = {});
    ~WindowFront() override;

    // None once the bridge has ended.
    Hoofdscherm *window() { return window_.get(); }

    void restored() override;
    void shown() override;
    OperatorPort *screen() override;
    // A stop signal closes the window as its close button does.
    void requestClose() override;
    std::optional<WindowPlacement> placement() const override;
    void ending() override;

private:
    RunningBridge &bridge_;
    OperatorPort &operator_;
    std::unique_ptr<Hoofdscherm> window_;
};

// False on the offscreen platform, where a message box would wait forever with nobody to see it.
bool hasScreen();
