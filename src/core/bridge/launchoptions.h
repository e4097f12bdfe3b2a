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

// Makes the working folder with its parents when it is missing. Returns the message for the operator when
// it cannot be made, else an empty text.
QString makeWorkingFolder(const QString &folder);
