#pragma once

#include "core/booking/tagreader.h"
#include "core/booking/transactionjournal.h"
#include "core/database/adoconnection.h"
#include "core/database/lookupquery.h"
#include "core/delivery/bookingport.h"

#include <QSet>

#include <memory>
#include <optional>

class ActivityLog;
class Clock;
class Settings;
class TemporaryKeys;
struct DispatchDatabase;

namespace booking {

// `VerwerkRit`: turns one order record into one new ride row of `planning` with its journal row. Wire it
// to the delivery as its booking port.
class RideBooking final : public BookingPort {
public:
    RideBooking(Settings &settings, ActivityLog &log, DispatchDatabase &database, const Clock &clock,
                TemporaryKeys &keys);

    Booked VerwerkRit(QString record, const KeyForRide &keyForRide) override;
    // Books the record of these lines with a key of its own drawing, where nothing needs the key on
    // record first.
    Booked VerwerkRit(const QStringList &record) { return VerwerkRit(textOf(record), {}); }
    QStringList newTemporaryKeys(int count) override;
    StoredRide finishStored(QStringView record, const QString &temporaryKey) override;
    StoredRide finishStored(const QStringList &record, const QString &temporaryKey) {
        return finishStored(QStringView(textOf(record)), temporaryKey);
    }
    void setClaimCheck(ClaimCheck check) override { claimCheck_ = std::move(check); }
    void groupRides() override { groupsRides_ = true; }
    void commitRides() override;

private:
    // From the carrier check to the journal row; sets huidigeOrderId once it fills the ride. Lets go of the
    // record's text once the ride is filled. Throws RvxError.
    bool book(QString &record, const QString &orderIdentifier, QString &huidigeOrderId,
              const KeyForRide &keyForRide);
    // The filled ride and its journal row, in one transaction. Throws RvxError, PassingDatabaseFault (nothing
    // stored), ClaimLost.
    void storeWithJournalRow(const QString &temporaryKey, const QString &orderIdentifier,
                             const QString &huidigeOrderId);
    bool store(const QString &temporaryKey, const QString &orderIdentifier, const QString &huidigeOrderId);
    enum class Owner { JustStored, MustBeThisOrder };
    // The rows stored under the key that may be this order's; the first one's pla_id is in ADOZoekLaatste.
    int findByKey(const QString &temporaryKey, const QString &huidigeOrderId, Owner owner);
    bool journalRowExists(qint32 rideId);
    // Opens the group of rides that commit together, where rides are grouped and none is open.
    void joinRideGroup();
    // A group that a fault or a close ended is let go of; `why` is said at the next commitRides().
    void noticeEndedGroup(const QString &why);
    // Throws PassingDatabaseFault while a group was taken back and commitRides() has not said so yet:
    // nothing may join a new group before the delivery knows which rides are gone.
    void checkRideGroup();
    // The journal row of the ride, once the claim on its record still stands (checked just before it).
    void writeJournalRow(qint32 rideId, const QString &orderIdentifier);

    Settings &settings_;
    ActivityLog &log_;
    DispatchDatabase &database_;
    TemporaryKeys &keys_;
    TransactionJournal journal_;
    LookupQuery journalCheck_;
    ClaimCheck claimCheck_;
    bool groupsRides_ = false;
    std::unique_ptr<AdoConnection::Transaction> rideGroup_;
    std::optional<QString> ridesTakenBack_; // why the last group was taken back, until commitRides()
    // The records waiting for the database, by a hash of their text: while it is locked, each waiting
    // file's record comes back at every scan, and is announced only the first time.
    QSet<size_t> waitingRecords_;
};

} // namespace booking
