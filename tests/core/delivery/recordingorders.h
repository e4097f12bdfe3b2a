#pragma once

#include "core/delivery/bookingport.h"

#include <QList>
#include <QStringList>

#include <functional>

// Stands in for the booking and the acknowledgement: records what the poller hands over. Its
// acknowledgements are files named "Vorta_<code>_<orderId>_<n>.xml", n from 0 to nameCount - 1, holding
// "<orderId>:<code>".
class RecordingOrders final : public BookingPort, public AnswerForm {
public:
    Booked VerwerkRit(QString record, const KeyForRide &keyForRide) override;
    QStringList newTemporaryKeys(int count) override;
    StoredRide finishStored(QStringView record, const QString &temporaryKey) override;
    QByteArray bytes(const QString &orderId, const QString &code) const override;
    QStringList names(const QString &orderId, const QString &code) const override;

    QList<QStringList> records; // each split into its lines
    // "orderId:code", for every acknowledgement made (a retry makes one again)
    mutable QStringList acknowledgements;
    // The booking's answer per record (split into its lines); by default accepted with the record's number
    // (1, 2, ...), storing its ride under the key keyForRide gives.
    std::function<Booked(const QStringList &record)> book;
    // Keys of rides "stored" by earlier bookings, as finishStored finds them.
    QStringList storedKeys;
    QStringList finishedKeys; // the keys finishStored found
    int keysDrawn = 0;        // keys are "K1", "K2", ...
    int nameCount = 60;
};
