#pragma once

#include "core/bridge/bridgefront.h"
#include "core/bridge/servicenotifier.h"
#include "core/bridge/servicestatus.h"

#include <QObject>

class Clock;
class RunningBridge;

// The front of a bridge without a window, for a service: every line of the activity log also goes to
// standard output as it is appended, and systemd is told when the bridge is ready, how it is doing after
// every scan, and when it stops.
class ConsoleFront : public QObject, public BridgeFront {
    Q_OBJECT

public:
    ConsoleFront(RunningBridge &bridge, const Clock &clock);
    ~ConsoleFront() override;

    void running() override;
    // A stop signal: systemd hears that the bridge stops, and the bridge closes.
    void requestClose() override;

private:
    void echo(const QString &line);
    void echoWholeLog();

    RunningBridge &bridge_;
    ServiceNotifier service_;
    ServiceStatus status_;
};
