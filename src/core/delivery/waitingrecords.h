#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

class Clock;

// Records the booking could not finish yet (the database locked, busy or out of reach), by "token:index":
// how long each has waited, and the refusal decided for one that waited too long, which holds until its
// answer could be staged, so that a refusal is decided, and said, once.
class WaitingRecords {
public:
    // How long a record whose ride is not stored may wait before it is refused.
    static constexpr int maxWaitSeconds = 5 * 60;

    explicit WaitingRecords(const Clock &clock);

    // The record waits (again); true once it has waited for maxWaitSeconds.
    bool waitedTooLong(const QString &key);
    // The record is refused after its wait; orderId goes into its answer.
    void refuse(const QString &key, const QString &orderId);
    // The orderId of the refusal decided for the record at an earlier try, if one was.
    std::optional<QString> refusal(const QString &key) const;
    // The record is answered.
    void done(const QString &key);
    // The claim is done: none of its records waits any more.
    void forget(const QString &token);

    static QString keyOf(const QString &token, int index) {
        return token + QLatin1Char(':') + QString::number(index);
    }

private:
    const Clock &clock_;
    QHash<QString, QDateTime> since_;
    QHash<QString, QString> refused_; // key -> orderId
};
