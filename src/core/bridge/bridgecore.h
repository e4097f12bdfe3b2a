#pragma once

#include "core/delivery/inboxpoller.h"
#include "core/inbox/inboxwatch.h"
#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"
#include "core/settings/settingsfile.h"

class Clock;
class OperatorPort;
class AnswerForm;
class BookingPort;

// The working parts of a running bridge: the settings, the activity log, the settings file, the poller
// with its timer, and the watch that has it pick up new files at once.
struct BridgeCore {
    BridgeCore(const QString &programFolder, const Clock &clock, OperatorPort &operatorPort,
               BookingPort &booking, const AnswerForm &answerForm);

    // The application-wide failure handler (`ApplicationEvents1Exception`).
    void reportFailure(const QString &message) { log.ApplicationEvents1Exception(message); }

    ProgramFolders folders;
    Settings settings;
    ActivityLog log;
    SettingsFile settingsFile;
    InboxPoller poller;
    InboxWatch inboxWatch;
};

// "DravelRVX.xml" in the program folder.
QString settingsFilePath(const QString &programFolder);
