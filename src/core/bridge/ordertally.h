#pragma once

#include "core/inbox/orderhandler.h"

#include <QDate>

class Clock;

// Counts the orders of today that were booked (code "1") and refused (code "2") on their way from the
// poller to the booking, for the service's status line. A new day starts both counts at zero.
class OrderTally final : public OrderHandler {
public:
    OrderTally(OrderHandler &booking, const Clock &clock);

    bool VerwerkRit(const QStringList &record, QString &huidigeOrderId) override;
    void AckNackXML(const QString &orderId, const QString &code) override;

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
