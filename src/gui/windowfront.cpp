/*
 * Owns the main window for a running bridge and is the bridge's front from construction to
 * destruction. The bridge calls back to restore, show, close and place the window; ending()
 * destroys the window, so later calls find none.
 */
#include "gui/windowfront.h"

#include "core/bridge/runningbridge.h"
#include "gui/hoofdscherm.h"

#include <QGuiApplication>

WindowFront::WindowFront(RunningBridge &bridge, OperatorPort &operatorPort, ShellCommands commands)
    : bridge_(bridge)
    , operator_(operatorPort)
    , window_(std::make_unique<Hoofdscherm>(bridge.core(), operatorPort, std::move(commands))) {
    connect(window_.get(), &Hoofdscherm::closeAccepted, &bridge_, &RunningBridge::close);
    bridge_.setFront(this);
}

WindowFront::~WindowFront() {
    bridge_.setFront(nullptr);
}

void WindowFront::restored() {
    window_->FormCreate();
}

void WindowFront::shown() {
    window_->showCentred();
}

bool hasScreen() {
    return QGuiApplication::platformName() != QLatin1StringView("offscreen");
}

OperatorPort *WindowFront::screen() {
    // On the offscreen platform no OperatorPort is offered.
    return hasScreen() ? &operator_ : nullptr;
}

void WindowFront::requestClose() {
    // After ending() there is no window, and the request does nothing.
    if (window_)
        window_->close();
}

std::optional<WindowPlacement> WindowFront::placement() const {
    if (!window_)
        return std::nullopt;
    return window_->placement();
}

void WindowFront::ending() {
    window_.reset();
}
