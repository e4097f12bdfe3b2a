#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>

class Clock;
class RandomSource;

// The temporary key that lets a booking find its own ride again after storing it: "P", the local time
// as yyyymmddhhnnss, the month and the second again without leading zeros, and a number from 0 to 999.
class TemporaryKeys {
public:
    using Pause = std::function<void(int milliseconds)>;

    // `pause` waits; the default sleeps. Tests pass one that moves their clock.
    TemporaryKeys(const Clock &clock, RandomSource &random, Pause pause = {});

    // A key of the right form, for the defaults of a new row; it is replaced before the row is stored.
    QString any();
    // A key no earlier unique() call of this process returned. Within one second a repeated number is
    // drawn again; when all 1,000 numbers of the second are taken, it waits for the next second.
    QString unique();

private:
    QString stampOf(const QDateTime &at) const;

    const Clock &clock_;
    RandomSource &random_;
    Pause pause_;
    QString currentStamp_;
    QSet<int> takenThisSecond_;
};
