#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT (systemctl stop, logout, Ctrl+C) become close requests of the event loop, so the
// normal shutdown runs; SIGHUP (systemctl reload) becomes a request to read the settings file again. The
// signal handler only writes the signal's byte into a pipe; the loop reads it.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void closeRequested();
    void reloadRequested();

private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
};
