#pragma once

#include "core/inbox/orderhandler.h"

#include <QDate>

class Clock;

// Counts the orders of today that were answered as booked (code "1") and refused (code "2") on their way
// from the poller to the booking, for the service's status line. A new day starts both counts at zero.
class OrderTally final : public OrderHandler {
public:
    OrderTally(OrderHandler &booking, const Clock &clock);

    using OrderHandler::VerwerkRit;
    bool VerwerkRit(const QStringList &record, QString &huidigeOrderId,
                    const KeyForRide &keyForRide) override;
    QStringList newTemporaryKeys(int count) override;
    StoredRide finishStored(const QStringList &record, const QString &temporaryKey,
                            QString &huidigeOrderId) override;
    // Every answered record passes here once: a booking that waits for the database, or is resumed after
    // a stop, is counted when it is answered.
    QByteArray acknowledgement(const QString &orderId, const QString &code) override;
    QStringList acknowledgementNames(const QString &orderId, const QString &code) override;

    int bookedToday() const;
    int refusedToday() const;

private:
    bool countsToday() const;

    OrderHandler &booking_;
    const Clock &clock_;
    QDate day_;
    int booked_ = 0;
    int refused_ = 0;
};
