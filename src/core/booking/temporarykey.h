#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class Clock;
class RandomSource;

// The temporary key that lets a booking find its own ride again after storing it: "P", the local time
// as yyyymmddhhnnss, the month and the second again without leading zeros, and a number from 0 to 999.
// With a stored check, a key names one ride across restarts and across bridges sharing the database.
class TemporaryKeys {
public:
    using Pause = std::function<void(int milliseconds)>;
    // How many stored rides carry any of the keys; throws RvxError when it cannot tell.
    using StoredCheck = std::function<int(const QStringList &keys)>;

    // `pause` waits; the default sleeps. Tests pass one that moves their clock.
    TemporaryKeys(const Clock &clock, RandomSource &random, Pause pause = {});

    // Asked for every key unique() is about to hand out; without one, only this process is looked at.
    void setStoredCheck(StoredCheck stored);

    // A key of the right form, for the defaults of a new row; it is replaced before the row is stored.
    QString any();
    // A key that no earlier unique() call of this process returned and that the stored check does not
    // know. A number already used in the current second is drawn again; when all 1,000 numbers of the
    // second are used, it waits for the next second. Throws what the stored check throws.
    QString unique();
    // `count` keys as unique() hands them out, asked about together: one question to the database
    // where none is stored, as is all but always the case.
    QStringList unique(int count);

private:
    // A key of this moment that this process has not handed out; waits for the next second when all
    // numbers of this one are taken.
    QString unused();
    QString stampOf(const QDateTime &at) const;
    int freeNumber();

    const Clock &clock_;
    RandomSource &random_;
    Pause pause_;
    StoredCheck stored_;
    QString currentStamp_;
    QSet<int> takenThisSecond_;
};
