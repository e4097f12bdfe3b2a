/*
 * Starts a program with posix_spawn and tracks it by process id. hasEnded reaps it without
 * blocking, and stop moves from SIGTERM to SIGKILL.
 */
#include "updater/spawnedprogram.h"

#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

SpawnedProgram::SpawnedProgram(const QString &program, const QStringList &arguments) {
    std::vector<QByteArray> texts{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    // argv points into the byte arrays held in texts, so those arrays must stay alive and unmoved
    // until posix_spawn returns.
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // argv[0] is the program's path itself, because posix_spawn does no PATH search.
    const int error = ::posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw RvxError(QStringLiteral("kan %1 niet starten: %2").arg(program, systemErrorText(error)));
}

bool SpawnedProgram::hasEnded() {
    // The result is cached because a process that has been reaped cannot be waited for again.
    if (ended_)
        return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_)
        return false;
    ended_ = true;
    // For example, a program killed by SIGKILL (9) reports 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

void SpawnedProgram::stop(int graceMs) {
    if (hasEnded())
        return;
    ::kill(pid_, SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (!hasEnded()) {
        // Once graceMs has passed, SIGKILL is sent at each 50 ms check until the process is
        // reaped.
        if (waited.elapsed() > graceMs)
            ::kill(pid_, SIGKILL);
        QThread::msleep(50);
    }
}
