#pragma once

#include <QObject>

// What the inbox watch starts a scan on (the poller of the delivery), without the watch depending on it.
class ScanSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a scan runs now (it may be paused, handling events between two files).
    virtual bool scanning() const = 0;
    // Runs a scan now, as the timer's tick does.
    virtual void scanNow() = 0;

signals:
    // A scan has ended.
    void scanFinished();
};
