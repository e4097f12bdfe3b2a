#pragma once

#include "core/inbox/orderhandler.h"

// Stands in for the ride booking and the acknowledgement until they are plugged in: every record is
// accepted and nothing is written.
class PendingBooking final : public OrderHandler {
public:
    bool VerwerkRit(const QStringList &, QString &) override { return true; }
    void AckNackXML(const QString &, const QString &) override {}
};

// The poller's way to the booking. The booking reads the settings and writes the log, so it is made after
// them and plugged in here before the first tick; until then PendingBooking answers.
class OrderHandlerSlot final : public OrderHandler {
public:
    void plugIn(OrderHandler &handler) { handler_ = &handler; }

    bool VerwerkRit(const QStringList &record, QString &huidigeOrderId) override {
        return handler_->VerwerkRit(record, huidigeOrderId);
    }
    void AckNackXML(const QString &orderId, const QString &code) override {
        handler_->AckNackXML(orderId, code);
    }

private:
    PendingBooking pending_;
    OrderHandler *handler_ = &pending_;
};
