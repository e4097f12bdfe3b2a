#include "gui/bridge.h"

#include "core/platform/rvxerror.h"
#include "gui/hoofdscherm.h"

Bridge::Bridge(const QString &programFolder, const Clock &clock, OperatorPort &operatorPort)
    : core_(std::make_unique<BridgeCore>(programFolder, clock, operatorPort, orders_))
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
    InboxPoller &poller = core_->poller;
    if (!poller.RVXBezig()) {
        emit quitRequested();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(&poller, &InboxPoller::scanFinished, this, [this, once] {
        disconnect(*once);
        emit quitRequested();
    });
}

void Bridge::end() {
    if (ended_ || !window_)
        return;
    ended_ = true;
    core_->poller.RVXController().stop();
    if (!core_->settingsFile.saved())
        core_->settingsFile.SaveSettings(core_->settings, window_->placement());
    try {
        core_->log.exitDump();
    } catch (const RvxError &e) {
        core_->reportFailure(e.message());
    }
    window_.reset();
    core_->settingsFile.FlushSettingsFile();
}
