#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// A program the updater starts and watches. It runs in a session of its own and goes on running after the
// updater has ended.
class SpawnedProgram {
public:
    // Starts `program` with `arguments` in the current folder, with the updater's environment. Throws
    // RvxError when it cannot be started.
    SpawnedProgram(const QString &program, const QStringList &arguments);

    pid_t pid() const { return pid_; }
    // Whether it has ended; its exit code (or 128 + signal) is then in exitCode().
    bool hasEnded();
    int exitCode() const { return exitCode_; }
    // Asks it to stop, and kills it when it has not stopped within `graceMs`; returns once it has ended.
    void stop(int graceMs);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = 0;
};
