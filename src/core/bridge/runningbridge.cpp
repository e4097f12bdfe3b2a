#include "core/bridge/runningbridge.h"

#include "core/bridge/bridgefront.h"
#include "core/bridge/terminationsignals.h"
#include "core/bridge/workingfolders.h"
#include "core/platform/rvxerror.h"

#include <memory>
#include <utility>

RunningBridge::RunningBridge(const QString &folder, const Clock &clock, OperatorPort &operatorPort)
    : tally_(clock)
    , core_(folder, clock, operatorPort, booking_, booking_) {
    connect(&core_.poller, &InboxPoller::orderAnswered, this,
            [this](const QString &code) { tally_.count(code); });
    // A stop signal ends a running scan after the record being booked, so that the bridge stops within one
    // record's time whatever is in the inbox. (A close chosen in the window lets the scan finish.)
    core_.poller.setStopRequested([] { return TerminationSignals::received(); });
}

RunningBridge::~RunningBridge() {
    end();
}

void RunningBridge::setFront(BridgeFront *front) {
    front_ = front;
}

void RunningBridge::readSettingsFile() {
    const QString unusable = core_.settingsFile.LoadSettingsFile();
    if (!unusable.isEmpty())
        core_.log.append(QLatin1StringView(" - ERR: ") + unusable);
}

void RunningBridge::loadSettings() {
    readSettingsFile();
    core_.settingsFile.RestoreSettings(core_.settings, restoredPlacement_);
}

WindowPlacement RunningBridge::placement() const {
    if (front_)
        if (const std::optional<WindowPlacement> shown = front_->placement())
            return *shown;
    return restoredPlacement_;
}

void RunningBridge::start() {
    if (started_)
        return;
    started_ = true;
    core_.poller.start();
    readSettingsFile();
    // A failing step skips the rest; the bridge runs all the same.
    try {
        core_.folders.createMissing();
        core_.settingsFile.RestoreSettings(core_.settings, restoredPlacement_);
        if (front_)
            front_->restored();
    } catch (const std::exception &e) {
        core_.reportFailure(messageOf(e));
    }
    if (front_)
        front_->shown();
    checkWorkingFolders(core_.folders, core_.log, front_ ? front_->screen() : nullptr);
    if (front_)
        front_->running();
}

void RunningBridge::close() {
    if (closed_ || !started_)
        return;
    closed_ = true;
    // A dump that cannot be written must not keep the bridge from stopping.
    try {
        core_.log.closeTimeDump();
    } catch (const RvxError &e) {
        core_.reportFailure(e.message());
    }
    core_.settingsFile.SaveSettings(core_.settings, placement());
    afterRunningScan([this] { emit quitRequested(); });
}

void RunningBridge::afterRunningScan(std::function<void()> then) {
    if (!core_.poller.RVXBezig()) {
        then();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(&core_.poller, &InboxPoller::scanFinished, this, [once, then = std::move(then)] {
        QObject::disconnect(*once);
        then();
    });
}

void RunningBridge::end() {
    if (ended_ || !started_)
        return;
    ended_ = true;
    core_.poller.stop();
    if (!core_.settingsFile.saved())
        core_.settingsFile.SaveSettings(core_.settings, placement());
    // Written before the exit dump, so that a settings file kept as the administrator left it is named in
    // the run's last log file too.
    flushSettingsFile();
    try {
        core_.log.exitDump();
    } catch (const RvxError &e) {
        core_.reportFailure(e.message());
    }
    if (front_)
        front_->ending();
}

void RunningBridge::reloadSettings() {
    if (!started_ || ended_)
        return;
    settingsKeptSaid_ = false;
    for (const QString &line : core_.settingsFile.ReloadSettingsFile(core_.settings))
        core_.log.append(line);
}

void RunningBridge::writeSettingsNow() {
    if (!started_ || ended_)
        return;
    core_.settingsFile.SaveSettings(core_.settings, placement());
    flushSettingsFile();
}

void RunningBridge::flushSettingsFile() {
    const QString kept = core_.settingsFile.FlushSettingsFile();
    if (kept.isEmpty() || std::exchange(settingsKeptSaid_, true))
        return;
    core_.log.append(QLatin1StringView(" - Let op: ") + kept);
}
