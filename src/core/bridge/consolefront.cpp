/*
 * Connects a running bridge to a service. Each appended log line is echoed to standard output, and
 * a reset of the log reprints every line. Each status change from ServiceStatus goes to the
 * notifier. The front registers itself with the bridge when made and unregisters when destroyed.
 */
#include "core/bridge/consolefront.h"

#include "core/bridge/consoleoperator.h"
#include "core/bridge/runningbridge.h"

ConsoleFront::ConsoleFront(RunningBridge &bridge, const Clock &clock)
    : bridge_(bridge)
    , status_(bridge.core().settings, bridge.core().poller, bridge.core().log, bridge.tally(), clock) {
    connect(&bridge.core().log, &ActivityLog::lineAppended, this, &ConsoleFront::echo);
    connect(&bridge.core().log, &ActivityLog::reset, this, &ConsoleFront::echoWholeLog);
    connect(&status_, &ServiceStatus::statusChanged, &service_, &ServiceNotifier::status);
    bridge_.setFront(this);
}

ConsoleFront::~ConsoleFront() {
    bridge_.setFront(nullptr);
}

void ConsoleFront::running() {
    // Ready first, then the current status line, so the service has a status as soon as it counts
    // as started.
    service_.ready();
    service_.status(status_.line());
}

void ConsoleFront::requestClose() {
    service_.stopping();
    bridge_.close();
}

void ConsoleFront::echo(const QString &line) {
    printLine(line);
}

// The failure handler replaces the whole log with its message; without this the journal would not see it.
void ConsoleFront::echoWholeLog() {
    for (const QString &line : bridge_.core().log.lines())
        printLine(line);
}
