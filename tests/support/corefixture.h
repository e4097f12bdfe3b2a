#pragma once

#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"

#include "fakeclock.h"
#include "fakeoperator.h"
#include "testfolder.h"

// The core's working parts as the program puts them together, in a temporary folder: the program folder
// "program" with its working folders, an inbox "in" and an outbox "out" beside it, the settings pointing
// at them with processing on, a clock that stands still, the activity log and a scripted operator.
struct CoreFixture {
    CoreFixture();

    // The log's lines without their time stamps.
    QStringList logTexts() const;
    // What lies in the inbox "in", the bridges' signs of life left out.
    QStringList inboxEntries() const;

    TestFolder folder;
    ProgramFolders folders;
    Settings settings;
    FakeClock clock;
    ActivityLog log;
    FakeOperator operatorPort;
};
