#pragma once

#include "core/platform/operatorport.h"

#include <QStringList>

// Small helpers the benchmark programs share.
namespace benchsupport {

// The value after `--name` on the command line, or the fallback.
int intArgument(const QStringList &arguments, const QString &name, int fallback);
// The process's peak resident memory so far, in bytes.
qint64 peakMemoryBytes();
// Processor time this process has used so far, in nanoseconds.
qint64 processCpuNs();

// Nobody at the screen: every question is answered no, pending events are left alone.
class IdleOperator final : public OperatorPort {
public:
    void showInformation(const QString &, const QString &) override {}
    void showError(const QString &) override {}
    bool askYesNo(const QString &) override { return false; }
    QString pickFolder(const QString &, const QString &) override { return {}; }
    void processPendingEvents() override {}
};

} // namespace benchsupport
