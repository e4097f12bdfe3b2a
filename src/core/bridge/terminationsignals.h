#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT (systemctl stop, logout, Ctrl+C) become close requests of the event loop, so the
// normal shutdown runs. The signal handler only writes a byte into a pipe; the loop reads it.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Whether a stop signal has arrived, even while the event loop is busy (in the middle of a scan): the
    // scan asks between two records, so that a stop is obeyed within one record's time.
    static bool received();

signals:
    void closeRequested();

private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
};
