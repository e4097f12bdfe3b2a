#include "core/booking/temporarykey.h"

#include "core/platform/clock.h"
#include "core/platform/randomsource.h"
#include "core/platform/timestamps.h"

#include <QThread>

namespace {

constexpr int keysPerSecond = 1000;

} // namespace

TemporaryKeys::TemporaryKeys(const Clock &clock, RandomSource &random, Pause pause)
    : clock_(clock)
    , random_(random)
    , pause_(pause ? std::move(pause) : Pause([](int ms) { QThread::msleep(ulong(ms)); })) {}

void TemporaryKeys::setStoredCheck(StoredCheck stored) {
    stored_ = std::move(stored);
}

QString TemporaryKeys::stampOf(const QDateTime &at) const {
    return QLatin1Char('P') + timestamps::compact(at) + QString::number(at.date().month()) +
           QString::number(at.time().second());
}

QString TemporaryKeys::any() {
    return stampOf(clock_.now()) + QString::number(random_.below1000());
}

QString TemporaryKeys::unique() {
    for (;;) {
        const QString key = unused();
        // A key stored before (by an earlier run, or by another bridge on the same database) would
        // make the look-up after the post find two rides.
        if (!stored_ || stored_({key}) == 0)
            return key;
    }
}

QStringList TemporaryKeys::unique(int count) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(unused());
    if (!stored_ || keys.isEmpty() || stored_(keys) == 0)
        return keys;
    for (QString &key : keys) {
        if (stored_({key}) > 0)
            key = unique();
    }
    return keys;
}

QString TemporaryKeys::unused() {
    for (;;) {
        const QDateTime now = clock_.now();
        const QString stamp = stampOf(now);
        if (stamp != currentStamp_) {
            currentStamp_ = stamp;
            takenThisSecond_.clear();
        }
        if (takenThisSecond_.size() < keysPerSecond) {
            const int number = freeNumber();
            takenThisSecond_.insert(number);
            return stamp + QString::number(number);
        }
        // Every number of this second is taken: wait until the clock shows the next one.
        pause_(qMax(1, 1000 - now.time().msec()));
    }
}

int TemporaryKeys::freeNumber() {
    int number = random_.below1000();
    // Drawing again keeps the numbers random; after a few misses in a crowded second, the next free number
    // is taken so that the search always ends.
    for (int tries = 0; takenThisSecond_.contains(number) && tries < 16; ++tries)
        number = random_.below1000();
    while (takenThisSecond_.contains(number))
        number = (number + 1) % keysPerSecond;
    return number;
}
