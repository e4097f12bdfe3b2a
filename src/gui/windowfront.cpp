#include "gui/windowfront.h"

#include "core/bridge/runningbridge.h"
#include "gui/hoofdscherm.h"

#include <QGuiApplication>

WindowFront::WindowFront(RunningBridge &bridge, OperatorPort &operatorPort, ShellCommands commands)
    : bridge_(bridge)
    , operator_(operatorPort)
    , window_(std::make_unique<Hoofdscherm>(bridge.core(), operatorPort, std::move(commands))) {
    connect(window_.get(), &Hoofdscherm::closeAccepted, &bridge_, &RunningBridge::close);
    connect(window_.get(), &Hoofdscherm::hiddenToTray, &bridge_, &RunningBridge::writeSettingsNow);
    // Typing changes a setting with every key: the file is written once the operator pauses.
    settingsWrite_.setSingleShot(true);
    settingsWrite_.setInterval(settingsWriteDelayMs);
    connect(&settingsWrite_, &QTimer::timeout, &bridge_, &RunningBridge::writeSettingsNow);
    bridge_.setFront(this);
}

// The restore at start changes every setting it reads; only the operator's changes after it count.
void WindowFront::running() {
    connect(&bridge_.core().settings, &Settings::changed, &settingsWrite_, qOverload<>(&QTimer::start));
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
    return hasScreen() ? &operator_ : nullptr;
}

void WindowFront::requestClose() {
    if (window_)
        window_->close();
}

std::optional<WindowPlacement> WindowFront::placement() const {
    if (!window_)
        return std::nullopt;
    return window_->placement();
}

void WindowFront::ending() {
    settingsWrite_.stop();
    window_.reset();
}
