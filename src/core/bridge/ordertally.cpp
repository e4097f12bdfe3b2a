#include "core/bridge/ordertally.h"

#include "core/platform/clock.h"

OrderTally::OrderTally(OrderHandler &booking, const Clock &clock)
    : booking_(booking)
    , clock_(clock) {}

bool OrderTally::VerwerkRit(const QStringList &record, QString &huidigeOrderId,
                            const KeyForRide &keyForRide) {
    return booking_.VerwerkRit(record, huidigeOrderId, keyForRide);
}

QStringList OrderTally::newTemporaryKeys(int count) {
    return booking_.newTemporaryKeys(count);
}

OrderHandler::StoredRide OrderTally::finishStored(const QStringList &record, const QString &temporaryKey,
                                                  QString &huidigeOrderId) {
    return booking_.finishStored(record, temporaryKey, huidigeOrderId);
}

QByteArray OrderTally::acknowledgement(const QString &orderId, const QString &code) {
    QByteArray bytes = booking_.acknowledgement(orderId, code);
    const QDate today = clock_.now().date();
    if (today != day_) {
        day_ = today;
        booked_ = refused_ = 0;
    }
    ++(code == QLatin1StringView("1") ? booked_ : refused_);
    return bytes;
}

QStringList OrderTally::acknowledgementNames(const QString &orderId, const QString &code) {
    return booking_.acknowledgementNames(orderId, code);
}

bool OrderTally::countsToday() const {
    return day_ == clock_.now().date();
}

int OrderTally::bookedToday() const {
    return countsToday() ? booked_ : 0;
}

int OrderTally::refusedToday() const {
    return countsToday() ? refused_ : 0;
}
