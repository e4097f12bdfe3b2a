#pragma once

#include "core/bridge/bridgefront.h"
#include "gui/shellcommands.h"

#include <QObject>
#include <QTimer>

#include <memory>

class Hoofdscherm;
class OperatorPort;
class RunningBridge;

// The front of a bridge with a window: the main window with its tray icon, built at once so that its
// pages show the settings as the bridge restores them. The window gets its caption and tray tooltip,
// shows itself centred, and goes at the end. The settings file is written when the window hides to the
// tray and a moment after the operator changes a setting, so that a lost session (the display gone, the
// machine off) loses nothing typed.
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
    void running() override;
    OperatorPort *screen() override;
    // A stop signal closes the window as its close button does.
    void requestClose() override;
    std::optional<WindowPlacement> placement() const override;
    void ending() override;

    // How long after the last change of a setting the settings file is written.
    static constexpr int settingsWriteDelayMs = 2000;

private:
    RunningBridge &bridge_;
    OperatorPort &operator_;
    std::unique_ptr<Hoofdscherm> window_;
    QTimer settingsWrite_;
};

// False on the offscreen platform, where a message box would wait forever with nobody to see it.
bool hasScreen();
