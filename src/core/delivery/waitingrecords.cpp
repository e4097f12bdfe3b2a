/*
 * Keeps in memory, per "token:index" key, when a record first waited and any refusal decided for
 * it; done clears one record, forget clears every record of a claim.
 */
#include "core/delivery/waitingrecords.h"

#include "core/platform/clock.h"

WaitingRecords::WaitingRecords(const Clock &clock)
    : clock_(clock) {}

bool WaitingRecords::waitedTooLong(const QString &key) {
    const QDateTime now = clock_.now();
    // The first wait stores now, so later calls keep the original moment: waiting from t, the call
    // at t+300s returns true.
    const QDateTime since = since_.value(key, now);
    since_.insert(key, since);
    return since.secsTo(now) >= maxWaitSeconds;
}

void WaitingRecords::refuse(const QString &key, const QString &orderId) {
    refused_.insert(key, orderId);
}

std::optional<QString> WaitingRecords::refusal(const QString &key) const {
    if (const auto it = refused_.constFind(key); it != refused_.cend())
        return it.value();
    return std::nullopt;
}

void WaitingRecords::done(const QString &key) {
    since_.remove(key);
    refused_.remove(key);
}

void WaitingRecords::forget(const QString &token) {
    // The colon keeps token "ab" from clearing keys of token "abc".
    const QString prefix = token + QLatin1Char(':');
    since_.removeIf([&](const auto &entry) { return entry.key().startsWith(prefix); });
    refused_.removeIf([&](const auto &entry) { return entry.key().startsWith(prefix); });
}
