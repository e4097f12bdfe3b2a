#include "core/bridge/bridgecore.h"

BridgeCore::BridgeCore(const QString &programFolder, const Clock &clock, OperatorPort &operatorPort,
                       OrderHandler &orders)
    : folders(programFolder)
    , log(settings, clock, folders)
    , settingsFile(settingsFilePath(programFolder))
    , poller(settings, log, operatorPort, orders, folders, clock)
    , inboxWatch(settings, poller) {}

QString settingsFilePath(const QString &programFolder) {
    return joinPath(programFolder, QStringLiteral("DravelRVX.xml"));
}
