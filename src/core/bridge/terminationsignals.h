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

signals:
    void closeRequested();

private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
};
