#pragma once

#include <QString>

class AdoConnection;
class ProgramFolders;
class Settings;

// What an administrator (or the service's start) asks before the bridge runs: can it start here and do its
// work? Each check gives one line; nothing is started, and nothing is written but a probe file that is
// removed again (and, as the "TEST" button does, an embedded database that does not exist yet).
class PreflightCheck {
public:
    PreflightCheck(const ProgramFolders &folders, Settings &settings, AdoConnection &database);

    // Prints one line per check on standard output, "OK: " or "FOUT: " first, and returns the exit code:
    // 0 when every check passed, else 1. The checks that need the settings are left out, each said so,
    // when the settings file cannot be used.
    int run();

private:
    bool settingsFileUsable();
    bool workingFoldersUsable();
    bool exchangeFolderUsable(const QString &role, const QString &folder);
    bool databaseReachable();

    const ProgramFolders &folders_;
    Settings &settings_;
    AdoConnection &database_;
};
