#include "gui/bridge.h"

#include "gui/hoofdscherm.h"

Bridge::Bridge(const QString &programFolder, const Clock &clock, OperatorPort &operatorPort)
    : core_(std::make_unique<BridgeCore>(programFolder, clock, operatorPort, booking_, booking_))
    , operator_(operatorPort) {}

void Bridge::setCommands(ShellCommands commands) {
    commands_ = std::move(commands);
}

Bridge::~Bridge() {
    end();
}

void Bridge::start() {
    window_ = std::make_unique<Hoofdscherm>(*core_, operator_, commands_);
    connect(window_.get(), &Hoofdscherm::closeAccepted, this, &Bridge::windowClosed);
    window_->FormCreate();
    window_->showCentred();
}

// A close chosen while a scan runs is handled between two inbox files; the program ends after the scan.
void Bridge::windowClosed() {
    core_->afterRunningScan(this, [this] { emit quitRequested(); });
}

void Bridge::end() {
    if (ended_ || !window_)
        return;
    ended_ = true;
    core_->beginEnd(window_->placement());
    window_.reset();
    core_->settingsFile.FlushSettingsFile();
}
