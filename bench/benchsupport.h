#pragma once

#include <QStringList>

// Small helpers the benchmark programs share.
namespace benchsupport {

// The value after `--name` on the command line, or the fallback.
int intArgument(const QStringList &arguments, const QString &name, int fallback);
// The process's peak resident memory so far, in bytes.
qint64 peakMemoryBytes();

} // namespace benchsupport
