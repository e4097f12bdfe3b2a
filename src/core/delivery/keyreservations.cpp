/*
 * Hands out temporary keys and keeps, per claim token, the record indexes whose key may have
 * reached the booking. handOut puts a batch of keys on record with a synced journal write before
 * giving one out; resumed marks every journaled key of a loaded claim as possibly in use.
 */
#include "core/delivery/keyreservations.h"

#include "core/delivery/bookingport.h"
#include "core/delivery/progressjournal.h"
#include "core/platform/rvxerror.h"
#include "core/platform/testhooks.h"

KeyReservations::KeyReservations(BookingPort &booking, ProgressJournal &journal)
    : booking_(booking)
    , journal_(journal) {}

QStringList KeyReservations::forNewClaims(int count) {
    try {
        // A failing database gives an empty list rather than an error, so new claims still go on
        // record, just without keys.
        return booking_.newTemporaryKeys(count);
    } catch (const RvxError &) {
        return {};
    }
}

void KeyReservations::resumed(const ProgressRecord &r) {
    QSet<int> &inUse = inUse_[r.token];
    for (auto it = r.keys.cbegin(); it != r.keys.cend(); ++it)
        inUse.insert(it.key());
}

bool KeyReservations::mayBeInUse(const QString &token, int index) const {
    return inUse_.value(token).contains(index);
}

bool KeyReservations::anyMayBeInUse(const QString &token) const {
    return !inUse_.value(token).isEmpty();
}

QString KeyReservations::handOut(ProgressRecord &r, int index) {
    if (!r.keys.contains(index)) {
        ProgressRecord reserved = r;
        int next = index;
        // Keys fill free indexes from index upward, skipping taken ones: with keys at 3 and 4 and
        // index 2, the batch lands on 2, 5, 6 and on.
        for (const QString &key : booking_.newTemporaryKeys(batchSize)) {
            while (reserved.keys.contains(next))
                ++next;
            reserved.keys.insert(next++, key);
        }
        if (!reserved.keys.contains(index))
            throw RvxError(QStringLiteral("De boeking gaf geen tijdelijke sleutel voor de rit"));
        try {
            journal_.write({&reserved}, ProgressJournal::Durability::Synced);
        } catch (const RvxError &e) {
            throw RecordWaits(e.message());
        }
        r = std::move(reserved);
        crashPoint(QLatin1StringView("after-progress"));
    }
    inUse_[r.token].insert(index);
    return r.keys.value(index);
}

void KeyReservations::drop(ProgressRecord &r, int index) {
    inUse_[r.token].remove(index);
    r.keys.remove(index);
}

void KeyReservations::release(const QString &token, int index) {
    if (const auto it = inUse_.find(token); it != inUse_.end())
        it->remove(index);
}

void KeyReservations::forget(const QString &token) {
    inUse_.remove(token);
}
