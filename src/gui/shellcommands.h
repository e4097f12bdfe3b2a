#pragma once

#include <QString>

#include <functional>

// The commands of the window that belong to other parts of the bridge. Each is empty until its part is
// wired in; an empty command does nothing.
struct ShellCommands {
    // "TEST": opens and closes a test connection to the dispatch database.
    std::function<void()> testDatabase;
    // "SLUITEN": closes the database connection when it is open, before the window closes.
    std::function<void()> closeDatabase;
    // "UPDATE CONTROLE" and the tray's "Update": the manual update check.
    std::function<void()> checkForUpdate;
    // At start: the running version for the update check.
    std::function<void(const QString &version)> setUpdaterVersion;
};
