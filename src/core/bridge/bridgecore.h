#pragma once

#include "core/delivery/inboxpoller.h"
#include "core/inbox/inboxwatch.h"
#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"
#include "core/settings/settingsfile.h"

#include <functional>

class Clock;
class OperatorPort;
class AnswerForm;
class BookingPort;
class QObject;

// The working parts behind the window, living as long as it: the settings, the activity log, the
// settings file, the poller with its timer, and the watch that has it pick up new files at once.
struct BridgeCore {
    BridgeCore(const QString &programFolder, const Clock &clock, OperatorPort &operatorPort,
               BookingPort &booking, const AnswerForm &answerForm);

    // The application-wide failure handler (`ApplicationEvents1Exception`).
    void reportFailure(const QString &message) { log.ApplicationEvents1Exception(message); }

    // Runs `then` at once when no scan runs, else once the running scan has finished (a close chosen
    // during a scan is handled between two inbox files; the program ends after the scan). `context`
    // going away cancels it.
    void afterRunningScan(QObject *context, std::function<void()> then);
    // The first steps at the end: the timer stops, the settings are saved when no save happened since the
    // restore, and the log's exit dump is written (a failure goes to the failure handler).
    void beginEnd(const WindowPlacement &placement);

    ProgramFolders folders;
    Settings settings;
    ActivityLog log;
    SettingsFile settingsFile;
    InboxPoller poller;
    InboxWatch inboxWatch;
};

// "DravelRVX.xml" in the program folder.
QString settingsFilePath(const QString &programFolder);
