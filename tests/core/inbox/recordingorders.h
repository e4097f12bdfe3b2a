#pragma once

#include "core/inbox/orderhandler.h"

#include <QList>
#include <QStringList>

#include <functional>

// Stands in for the booking and the acknowledgement: records what the poller hands over. Its
// acknowledgements are files named "Vorta_<code>_<orderId>_<n>.xml", n from 0 to nameCount - 1, holding
// "<orderId>:<code>".
class RecordingOrders final : public OrderHandler {
public:
    using OrderHandler::VerwerkRit;
    bool VerwerkRit(const QStringList &record, QString &huidigeOrderId,
                    const KeyForRide &keyForRide) override;
    QStringList newTemporaryKeys(int count) override;
    StoredRide finishStored(const QStringList &record, const QString &temporaryKey,
                            QString &huidigeOrderId) override;
    QByteArray acknowledgement(const QString &orderId, const QString &code) override;
    QStringList acknowledgementNames(const QString &orderId, const QString &code) override;

    QList<QStringList> records;   // each split into its lines
    QStringList acknowledgements; // "orderId:code"
    // The booking's answer and the order id it sets, per record (split into its lines); by default accepted
    // with the record's number (1, 2, ...), storing its ride under the key keyForRide gives.
    std::function<bool(const QStringList &record, QString &orderId)> book;
    // Keys of rides "stored" by earlier bookings, as finishStored finds them.
    QStringList storedKeys;
    QStringList finishedKeys; // the keys finishStored found
    int keysDrawn = 0;        // keys are "K1", "K2", ...
    int nameCount = 60;
};
