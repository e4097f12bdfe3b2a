#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

class Clock;

// Warnings about a cause that lasts (an outbox that cannot be written, a backup that cannot be made, a
// file that cannot be deleted). Said when the cause appears and again once an hour while it lasts: said
// only once, a rotation or an operator's edit would remove it and the waiting files would show no sign.
class HourlyWarnings {
public:
    static constexpr qint64 repeatAfterMs = 60 * 60 * 1000;

    explicit HourlyWarnings(const Clock &clock);

    // Whether the warning under `key` is to be said now; if so, it counts as said.
    bool due(const QString &key);
    // The cause has gone: should it come back, it is said at once.
    void clear(const QString &key);

private:
    const Clock &clock_;
    QHash<QString, QDateTime> saidAt_;
};
