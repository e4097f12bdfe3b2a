#pragma once

#include "core/booking/transactionjournal.h"
#include "core/database/lookupquery.h"
#include "core/inbox/orderhandler.h"

#include <QSet>

class ActivityLog;
class Clock;
class Settings;
class TemporaryKeys;
struct DispatchDatabase;

namespace booking {

class Acknowledgement;

// `VerwerkRit`: turns one order record into one new ride row of `planning` with its journal row, and
// makes the bytes and names of its acknowledgement (`AckNackXML`). Wire it to the poller as its order
// handler.
class RideBooking final : public OrderHandler {
public:
    RideBooking(Settings &settings, ActivityLog &log, DispatchDatabase &database,
                const Acknowledgement &answer, const Clock &clock, TemporaryKeys &keys);

    using OrderHandler::VerwerkRit;
    bool VerwerkRit(const QStringList &record, QString &huidigeOrderId,
                    const KeyForRide &keyForRide) override;
    QStringList newTemporaryKeys(int count) override;
    StoredRide finishStored(const QStringList &record, const QString &temporaryKey,
                            QString &huidigeOrderId) override;
    QByteArray acknowledgement(const QString &orderId, const QString &code) override;
    QStringList acknowledgementNames(const QString &orderId, const QString &code) override;

private:
    // Steps 2 to 8 of a booking; throws RvxError.
    bool book(const QStringList &record, const QString &orderIdentifier, QString &huidigeOrderId,
              const KeyForRide &keyForRide);
    void store(const QString &temporaryKey, const QString &orderIdentifier, const QString &huidigeOrderId);
    enum class Owner { JustStored, MustBeThisOrder };
    // The rows stored under the key that may be this order's; the first one's pla_id is in ADOZoekLaatste.
    int findByKey(const QString &temporaryKey, const QString &huidigeOrderId, Owner owner);
    bool journalRowExists(qint32 rideId);

    Settings &settings_;
    ActivityLog &log_;
    DispatchDatabase &database_;
    const Acknowledgement &answer_;
    TemporaryKeys &keys_;
    TransactionJournal journal_;
    LookupQuery journalCheck_;
    // The records waiting for the database, by a hash of their text: while it is locked, each waiting
    // file's record comes back at every scan, and is announced only the first time.
    QSet<size_t> waitingRecords_;
};

} // namespace booking
