#pragma once

#include "core/inbox/orderhandler.h"

// Stands in for the ride booking and the acknowledgement until they are plugged in: every record is
// accepted, nothing is stored, and as no answer can be named the file waits for the real booking.
class PendingBooking final : public OrderHandler {
public:
    using OrderHandler::VerwerkRit;
    bool VerwerkRit(const QStringList &, QString &, const KeyForRide &) override { return true; }
    QStringList newTemporaryKeys(int) override { return {}; }
    StoredRide finishStored(const QStringList &, const QString &, QString &) override {
        return StoredRide::NotStored;
    }
    QByteArray acknowledgement(const QString &, const QString &) override { return {}; }
    QStringList acknowledgementNames(const QString &, const QString &) override { return {}; }
};

// The poller's way to the booking. The booking reads the settings and writes the log, so it is made after
// them and plugged in here before the first tick; until then PendingBooking answers.
class OrderHandlerSlot final : public OrderHandler {
public:
    void plugIn(OrderHandler &handler) { handler_ = &handler; }

    using OrderHandler::VerwerkRit;
    bool VerwerkRit(const QStringList &record, QString &huidigeOrderId,
                    const KeyForRide &keyForRide) override {
        return handler_->VerwerkRit(record, huidigeOrderId, keyForRide);
    }
    QStringList newTemporaryKeys(int count) override { return handler_->newTemporaryKeys(count); }
    StoredRide finishStored(const QStringList &record, const QString &temporaryKey,
                            QString &huidigeOrderId) override {
        return handler_->finishStored(record, temporaryKey, huidigeOrderId);
    }
    QByteArray acknowledgement(const QString &orderId, const QString &code) override {
        return handler_->acknowledgement(orderId, code);
    }
    QStringList acknowledgementNames(const QString &orderId, const QString &code) override {
        return handler_->acknowledgementNames(orderId, code);
    }

private:
    PendingBooking pending_;
    OrderHandler *handler_ = &pending_;
};
