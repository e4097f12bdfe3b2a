#include "core/inbox/hourlywarnings.h"

#include "core/platform/clock.h"

HourlyWarnings::HourlyWarnings(const Clock &clock)
    : clock_(clock) {}

bool HourlyWarnings::due(const QString &key) {
    const QDateTime now = clock_.now();
    const auto said = saidAt_.constFind(key);
    if (said != saidAt_.cend()) {
        const qint64 elapsed = said->msecsTo(now);
        // A clock set back would otherwise silence the warning for longer than an hour.
        if (elapsed >= 0 && elapsed < repeatAfterMs)
            return false;
    }
    saidAt_.insert(key, now);
    return true;
}

void HourlyWarnings::clear(const QString &key) {
    saidAt_.remove(key);
}
