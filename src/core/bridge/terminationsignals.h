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

    // Whether a stop signal has arrived, even while the event loop is busy (in the middle of a scan): the
    // scan asks between two records, so that a stop is obeyed within one record's time. From any thread.
    static bool received();

signals:
    void closeRequested();
    void reloadRequested();

private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
};
