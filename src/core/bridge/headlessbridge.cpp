#include "core/bridge/headlessbridge.h"

#include "core/bridge/consoleoperator.h"
#include "core/platform/rvxerror.h"

HeadlessBridge::HeadlessBridge(const QString &folder, const Clock &clock, OperatorPort &operatorPort)
    : tally_(clock)
    , core_(std::make_unique<BridgeCore>(folder, clock, operatorPort, booking_, booking_)) {
    connect(&core_->poller, &InboxPoller::orderAnswered, this,
            [this](const QString &code) { tally_.count(code); });
    connect(&core_->log, &ActivityLog::lineAppended, this, &HeadlessBridge::echo);
    connect(&core_->log, &ActivityLog::reset, this, &HeadlessBridge::echoWholeLog);
}

HeadlessBridge::~HeadlessBridge() {
    end();
}

void HeadlessBridge::readSettingsFile() {
    const QString unusable = core_->settingsFile.LoadSettingsFile();
    if (!unusable.isEmpty())
        core_->log.append(QLatin1StringView(" - ERR: ") + unusable);
}

void HeadlessBridge::loadSettings() {
    readSettingsFile();
    core_->settingsFile.RestoreSettings(core_->settings, placement_);
}

void HeadlessBridge::start() {
    if (started_)
        return;
    started_ = true;
    core_->poller.RVXController().start();
    readSettingsFile();
    // As in the window's creation handler: a failing step skips the rest, and the bridge runs all the same.
    try {
        core_->folders.createMissing();
        core_->settingsFile.RestoreSettings(core_->settings, placement_);
    } catch (const std::exception &e) {
        core_->reportFailure(messageOf(e));
    }
}

void HeadlessBridge::close() {
    if (closed_ || !started_)
        return;
    closed_ = true;
    // A dump that cannot be written must not keep the bridge from stopping.
    try {
        core_->log.closeTimeDump();
    } catch (const RvxError &e) {
        core_->reportFailure(e.message());
    }
    core_->settingsFile.SaveSettings(core_->settings, placement_);
    core_->afterRunningScan(this, [this] { emit quitRequested(); });
}

void HeadlessBridge::end() {
    if (ended_ || !started_)
        return;
    ended_ = true;
    core_->beginEnd(placement_);
    core_->settingsFile.FlushSettingsFile();
}

void HeadlessBridge::echo(const QString &line) {
    printLine(line);
}

// The failure handler replaces the whole log with its message; without this the journal would not see it.
void HeadlessBridge::echoWholeLog() {
    for (const QString &line : core_->log.lines())
        printLine(line);
}
