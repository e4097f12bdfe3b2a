#pragma once

#include "core/inbox/orderhandler.h"

#include <QList>
#include <QStringList>

#include <functional>

// Stands in for the booking and the acknowledgement: records what the poller hands over.
class RecordingOrders final : public OrderHandler {
public:
    bool VerwerkRit(const QStringList &record, QString &huidigeOrderId) override;
    void AckNackXML(const QString &orderId, const QString &code) override;

    QList<QStringList> records;   // each split into its lines
    QStringList acknowledgements; // "orderId:code"
    // The booking's answer and the order id it sets, per record (split into its lines); by default accepted
    // with the record's number (1, 2, ...).
    std::function<bool(const QStringList &record, QString &orderId)> book;
    // Throws to simulate an acknowledgement that cannot be written.
    std::function<void(const QString &orderId)> onAcknowledge;
};
