#pragma once

#include <QString>
#include <QStringList>

// How the program was asked to run, read from its command line before any application object exists
// (the mode decides whether a window application is made at all).
struct LaunchOptions {
    enum class Mode {
        Window,       // the operator's window with its tray icon, as always
        Headless,     // the same bridge without window or tray, for a service
        TestDatabase, // one database connection test, its result on the terminal
        Check,        // settings file, folders and database checked, one line each, before a start
        Help,         // print `text` on standard output, exit 0
        Version,      // print `text` on standard output, exit 0
        Invalid,      // print `text` on standard error, exit with usageExitCode
    };
    static constexpr int usageExitCode = 2;

    Mode mode = Mode::Window;
    // Where the bridge keeps its settings file and working folders; empty means the program's own folder.
    QString folder;
    QString text;
};

// The arguments as given, the program name first.
LaunchOptions parseLaunchOptions(const QStringList &arguments);

// The folder that stands for "the folder of the running program": the one given with --folder, made
// absolute, else the executable's own folder.
QString workingFolder(const LaunchOptions &options, const QString &programFolder);

// Makes the working folder with its parents when it is missing. Returns the message for the operator, with
// the system's reason, when it cannot be made, else an empty text.
QString makeWorkingFolder(const QString &folder);

// Why the program's own folder cannot serve as working folder (a system folder such as /usr/bin, or one
// the program cannot write), or an empty text when it can.
QString whyProgramFolderUnusable(const QString &programFolder);

// The user's own data folder for the bridge: $XDG_DATA_HOME/dravelrvx, by default
// ~/.local/share/dravelrvx.
QString personalDataFolder();
