#include "core/bridge/bridgecore.h"

#include "core/platform/rvxerror.h"

#include <memory>

BridgeCore::BridgeCore(const QString &programFolder, const Clock &clock, OperatorPort &operatorPort,
                       BookingPort &booking, const AnswerForm &answerForm)
    : folders(programFolder)
    , log(settings, clock, folders)
    , settingsFile(settingsFilePath(programFolder))
    , poller(settings, log, operatorPort, booking, answerForm, folders, clock)
    , inboxWatch(settings, poller) {}

QString settingsFilePath(const QString &programFolder) {
    return joinPath(programFolder, QStringLiteral("DravelRVX.xml"));
}

void BridgeCore::afterRunningScan(QObject *context, std::function<void()> then) {
    if (!poller.RVXBezig()) {
        then();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&poller, &InboxPoller::scanFinished, context, [once, then = std::move(then)] {
        QObject::disconnect(*once);
        then();
    });
}

void BridgeCore::beginEnd(const WindowPlacement &placement) {
    poller.RVXController().stop();
    if (!settingsFile.saved())
        settingsFile.SaveSettings(settings, placement);
    try {
        log.exitDump();
    } catch (const RvxError &e) {
        reportFailure(e.message());
    }
}
