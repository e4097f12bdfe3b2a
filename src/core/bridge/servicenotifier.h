#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

// Tells systemd how the service is doing over the notify protocol: one datagram per message to the
// AF_UNIX socket named in $NOTIFY_SOCKET (a path, or an abstract name written with a leading "@"). Without
// that variable, as outside a Type=notify service, every call does nothing.
class ServiceNotifier : public QObject {
    Q_OBJECT

public:
    explicit ServiceNotifier(QObject *parent = nullptr);
    ~ServiceNotifier() override;

    bool active() const { return socket_ >= 0; }

    // READY=1, and from now on WATCHDOG=1 from the event loop at half the interval systemd asked for in
    // $WATCHDOG_USEC (for this process: $WATCHDOG_PID, when set, must be ours). A stuck event loop stops
    // the pings, so systemd restarts the service.
    void ready();
    // STATUS=<text>, one line.
    void status(const QString &text);
    // STOPPING=1.
    void stopping();

    // The watchdog interval taken from the environment, in milliseconds; 0 when no watchdog is wanted.
    static int watchdogIntervalMs();

private:
    void send(const QByteArray &message);

    int socket_ = -1;
    QByteArray address_;
    QTimer watchdog_;
};
