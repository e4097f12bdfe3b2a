/*
 * Builds the parts of a running bridge in member order, each handed the parts made before it, and
 * places the settings file in the program folder.
 */
#include "core/bridge/bridgecore.h"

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
