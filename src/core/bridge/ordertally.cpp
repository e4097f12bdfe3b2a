#include "core/bridge/ordertally.h"

#include "core/platform/clock.h"

OrderTally::OrderTally(OrderHandler &booking, const Clock &clock)
    : booking_(booking)
    , clock_(clock) {}

bool OrderTally::VerwerkRit(const QStringList &record, QString &huidigeOrderId) {
    const bool booked = booking_.VerwerkRit(record, huidigeOrderId);
    const QDate today = clock_.now().date();
    if (today != day_) {
        day_ = today;
        booked_ = refused_ = 0;
    }
    ++(booked ? booked_ : refused_);
    return booked;
}

void OrderTally::AckNackXML(const QString &orderId, const QString &code) {
    booking_.AckNackXML(orderId, code);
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
