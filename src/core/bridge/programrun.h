#pragma once

struct LaunchOptions;

// Runs the window with the options given; the program that has one passes it to launchBridge().
using WindowRun = int (*)(int &argc, char **argv, const LaunchOptions &options);

// Reads the command line and does what it asks: help, version, a database test, or the bridge. Without
// `runWindow` (the service program) the bridge runs headless whether or not --headless was given.
// Returns the process's exit code.
int launchBridge(int &argc, char **argv, WindowRun runWindow);

// The bridge as a service: no window and no display, the log echoed to standard output, systemd told how
// it is doing. Exit code 0 after a stop signal, 1 when it could not start.
int runHeadless(int &argc, char **argv, const LaunchOptions &options);

// "TEST" from the terminal, with the settings of the working folder; nothing is started or written.
int runDatabaseTest(int &argc, char **argv, const LaunchOptions &options);
