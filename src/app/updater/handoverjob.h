#pragma once

#include "core/update/releasesignature.h"

#include <QString>
#include <QStringList>

#include <optional>

class UpdaterLog;

// What the bridge handed over: the downloaded build (its signature beside it), the program it replaces,
// and how the bridge ran, so the new build starts the same way.
struct HandOver {
    QString downloadedFile;
    QString program;
    QStringList bridgeArguments;
    QString workingFolder;
};

// Reads the updater's command line: the downloaded file between apostrophes, then the bridge's arguments.
// The program is "DravelRVX" in `programFolder`, the updater's own folder. Empty when no file is given.
std::optional<HandOver> readHandOver(const QStringList &arguments, const QString &programFolder);

// The whole hand-over: waits for the bridge to end, checks the signature again, keeps the running version,
// puts the new one in place, starts it and waits until it has its lock; puts the previous version back and
// starts that when the new one ends or has no lock in time. Every step is a line of `log`. Returns 0 when
// the new version runs, 1 otherwise.
int runHandOver(const HandOver &handOver, const std::optional<ReleaseKey> &key, const UpdaterLog &log);

// A second hand-over while one runs: refused, and the bridge that asked for it is started again once it
// has ended. Returns 1.
int refuseHandOver(const HandOver &handOver, const UpdaterLog &log);
