#include "core/booking/ridebooking.h"

#include "core/booking/orderblocks.h"
#include "core/booking/ridedefaults.h"
#include "core/booking/ridefilling.h"
#include "core/booking/storedride.h"
#include "core/booking/tagreader.h"
#include "core/booking/temporarykey.h"
#include "core/database/databasefault.h"
#include "core/database/dispatchdatabase.h"
#include "core/log/activitylog.h"
#include "core/platform/rvxerror.h"
#include "core/platform/testhooks.h"
#include "core/settings/settings.h"

namespace booking {
namespace {

const QString operationAborted = QStringLiteral("Operation aborted");
// A group of rides ended without a commit by a fault whose own message went to its record.
const QString groupEnded = QStringLiteral("De database heeft de openstaande transactie teruggedraaid");
constexpr qsizetype maxWaitingRecords = 10000;

} // namespace

RideBooking::RideBooking(Settings &settings, ActivityLog &log, DispatchDatabase &database, const Clock &clock,
                         TemporaryKeys &keys)
    : settings_(settings)
    , log_(log)
    , database_(database)
    , keys_(keys)
    , journal_(settings, database.ADOCommand, log)
    , journalCheck_(database.ADO, QStringLiteral("ADOZoekJournaal")) {
    database_.RIT.setAfterInsert(
        [this, &clock](RideQuery &rit) { RITAfterInsert(rit, settings_, clock, keys_); });
    keys_.setStoredCheck(
        [this](const QStringList &keys) { return ridesUnderKeys(database_.ADOZoekLaatste, keys); });
}

Booked RideBooking::VerwerkRit(QString record, const KeyForRide &keyForRide) {
    const size_t recordHash = qHash(record);
    QString orderIdentifier;
    QString huidigeOrderId;
    try {
        checkRideGroup();
        orderIdentifier = TagValue(record, u"orderId");
        // A record that waited for the database is announced once, not at every try.
        if (!waitingRecords_.remove(recordHash))
            log_.append(QLatin1StringView(" - order: ") + orderIdentifier);
        const bool accepted = book(record, orderIdentifier, huidigeOrderId, keyForRide);
        return {accepted, huidigeOrderId};
    } catch (const RecordWaits &) {
        throw;
    } catch (const PassingDatabaseFault &e) {
        noticeEndedGroup(e.message());
        // A record refused after waiting too long never comes back to be removed: start afresh now and
        // then rather than grow without end (at worst a waiting order is announced once more).
        if (waitingRecords_.size() >= maxWaitingRecords)
            waitingRecords_.clear();
        waitingRecords_.insert(recordHash);
        // Should the wait end in a refusal, RVX must learn which order was refused.
        throw RecordWaits(e.message() + QLatin1StringView("; de order wordt later opnieuw geprobeerd"),
                          huidigeOrderId.isEmpty() ? orderIdentifier : huidigeOrderId);
    } catch (const std::exception &e) {
        log_.append(QLatin1StringView(" - ERR: ") + messageOf(e));
    }
    return {false, huidigeOrderId};
}

bool RideBooking::book(QString &record, const QString &orderIdentifier, QString &huidigeOrderId,
                       const KeyForRide &keyForRide) {
    const QString carrier = TagValue(record, u"receiver");
    if (carrier != settings_.text(Setting::RVX_Vervoerder) &&
        carrier != settings_.text(Setting::RVX_Vervoerder2)) {
        log_.append(QLatin1StringView(" - ongeldige vervoerder: ") + carrier);
        throw RvxError(operationAborted);
    }
    if (!record.contains(u"<transport_order>") || !record.contains(u"</transport_order>"))
        return false;
    RideQuery &rit = database_.RIT;
    {
        const OrderBlocks order = OrderBlocks::cutFrom(record);
        if (TagView(order.status.text(), u"code") != u"normal")
            return true;
        rit.close();
        rit.setSql(QStringLiteral("SELECT * FROM PLANNING WHERE 1=0"));
        rit.open();
        rit.append();
        fillRide(rit, order, settings_, huidigeOrderId);
    }
    // Everything of the order is in the row now: a large order's text is not held through the insert.
    record = QString();
    rit.setText(u"pla_temp", keyForRide ? keyForRide(huidigeOrderId) : keys_.unique());
    const QString temporaryKey = rit.text(u"pla_temp");
    crashPoint(QLatin1StringView("before-post"));
    storeWithJournalRow(temporaryKey, orderIdentifier, huidigeOrderId);
    return true;
}

void RideBooking::storeWithJournalRow(const QString &temporaryKey, const QString &orderIdentifier,
                                      const QString &huidigeOrderId) {
    RideQuery &rit = database_.RIT;
    bool journalRowSent = false;
    bool journalRowRefused = false;
    {
        // The ride and its journal row commit together, and a fault between the two leaves neither, so
        // that the record's next try books it anew. Within a group of rides they are a part of it.
        checkRideGroup();
        joinRideGroup();
        AdoConnection::Transaction transaction(database_.ADO);
        rit.post();
        crashPoint(QLatin1StringView("after-post"));
        try {
            journalRowSent = store(temporaryKey, orderIdentifier, huidigeOrderId);
        } catch (ClaimLost &lost) {
            lost.rideCommitted = !transaction.holdsItsStatements(); // else it goes back with the transaction
            throw;
        }
        journalRowRefused = transaction.broken();
        if (!journalRowRefused) {
            transaction.commit();
            crashPoint(QLatin1StringView("after-journal"));
        }
    }
    if (journalRowRefused) {
        // The journal row was refused for good, and took the ride with it: the ride goes in on its own,
        // as the refusal (already in the log) must not cost the order its ride.
        rit.postAgain();
        return;
    }
    // The claim was checked before the journal row; lost since, the delivery says which order to check.
    // A ride of a group is committed later: the delivery checks its claim then.
    if (journalRowSent && claimCheck_ && !rideGroup_) {
        try {
            claimCheck_();
        } catch (ClaimLost &lost) {
            lost.rideCommitted = true;
            throw;
        }
    }
}

// Writes the stored row's journal row, within the ride's transaction. Where the insert reported the
// row's identity, that is this order's ride for certain; elsewhere the row is found again by its
// temporary key. False when no single ride was found to write it for.
bool RideBooking::store(const QString &temporaryKey, const QString &orderIdentifier,
                        const QString &huidigeOrderId) {
    std::optional<qint32> rideId = database_.RIT.storedIdentity();
    if (rideId)
        crashPoint(QLatin1StringView("after-lookup"));
    else if (findByKey(temporaryKey, huidigeOrderId, Owner::JustStored) == 1)
        rideId = database_.ADOZoekLaatste.integer(u"pla_id");
    if (!rideId)
        return false;
    writeJournalRow(*rideId, orderIdentifier);
    return true;
}

// A bridge that lost its claim while it was paused must not add a second journal row to the ride the
// bridge that took the file over has finished: the claim is checked just before the row.
void RideBooking::writeJournalRow(qint32 rideId, const QString &orderIdentifier) {
    if (claimCheck_)
        claimCheck_();
    journal_.LogTransactie(0, rideId, 0, 0, 91, orderIdentifier);
}

// The rows stored under the key. Keys are drawn at random, so another bridge's ride, or one of an earlier
// run, may carry the same one: where that matters only the row of this very order counts, and when that
// does not single it out, none does, so that no journal row is ever attached to a ride that is not ours.
// Right after the post, a single row is the one just stored; a resumed booking cannot know that, so it
// always asks for its own order's row.
int RideBooking::findByKey(const QString &temporaryKey, const QString &huidigeOrderId, Owner owner) {
    LookupQuery &lookup = database_.ADOZoekLaatste;
    int rows = ridesUnderKey(lookup, temporaryKey);
    crashPoint(QLatin1StringView("after-lookup"));
    bool numeric = false;
    const qlonglong orderId = huidigeOrderId.toLongLong(&numeric);
    if (numeric && (rows > 1 || (rows == 1 && owner == Owner::MustBeThisOrder))) {
        lookup.setSql(QStringLiteral("select pla_id from planning where pla_temp=? and pla_extern=?"));
        lookup.open({temporaryKey, orderId});
        const int own = lookup.recordCount();
        rows = own == 1 || owner == Owner::MustBeThisOrder ? own : rows;
    }
    if (rows > 1)
        log_.append(QStringLiteral(" - ERR: %1 ritten dragen de tijdelijke sleutel %2; er wordt geen "
                                   "journaalregel bij geschreven")
                        .arg(rows)
                        .arg(temporaryKey));
    return rows;
}

bool RideBooking::journalRowExists(qint32 rideId) {
    journalCheck_.setSql(
        QStringLiteral("select tra_rit as pla_id from TRANSACTIES where tra_rit=? and tra_code=91"));
    journalCheck_.open({rideId});
    const bool exists = journalCheck_.recordCount() > 0;
    journalCheck_.close();
    return exists;
}

StoredRide RideBooking::finishStored(QStringView record, const QString &temporaryKey) {
    checkRideGroup();
    const QString orderId = TagValue(OrderBlocks::cutFrom(record).transport.text(), u"orderId");
    const int rows = findByKey(temporaryKey, orderId, Owner::MustBeThisOrder);
    if (rows == 0)
        return {};
    if (rows > 1)
        return {StoredRide::State::Ambiguous, orderId};
    const qint32 rideId = database_.ADOZoekLaatste.integer(u"pla_id");
    if (!journalRowExists(rideId)) {
        {
            AdoConnection::Transaction transaction(database_.ADO);
            writeJournalRow(rideId, TagValue(record, u"orderId"));
            transaction.commit();
        }
        crashPoint(QLatin1StringView("after-journal"));
        if (claimCheck_ && !rideGroup_)
            claimCheck_();
    }
    return {StoredRide::State::Found, orderId};
}

QStringList RideBooking::newTemporaryKeys(int count) {
    checkRideGroup();
    return keys_.unique(count);
}

// An embedded database file syncs its journal and itself at every commit (four waits for the disk): a
// group of rides pays that once. A server syncs its log once for all its sessions' commits, and keeps
// each booking's commit to itself.
void RideBooking::joinRideGroup() {
    if (groupsRides_ && !rideGroup_ && database_.ADO.connected() &&
        database_.ADO.backend() == BackendKind::Sqlite)
        rideGroup_ = std::make_unique<AdoConnection::Transaction>(database_.ADO);
}

void RideBooking::noticeEndedGroup(const QString &why) {
    if (rideGroup_ && !rideGroup_->live()) {
        rideGroup_.reset();
        ridesTakenBack_ = why;
    }
}

void RideBooking::checkRideGroup() {
    noticeEndedGroup(groupEnded);
    if (ridesTakenBack_)
        throw PassingDatabaseFault(*ridesTakenBack_);
}

void RideBooking::commitRides() {
    noticeEndedGroup(groupEnded);
    const std::unique_ptr<AdoConnection::Transaction> group = std::move(rideGroup_);
    std::optional<QString> takenBack = std::exchange(ridesTakenBack_, std::nullopt);
    if (group) {
        try {
            group->commit();
            crashPoint(QLatin1StringView("after-commit"));
            return;
        } catch (const RvxError &e) {
            takenBack = e.message();
        }
    }
    if (takenBack)
        throw RecordWaits(*takenBack +
                          QLatin1StringView("; de laatst geboekte ritten zijn niet opgeslagen en worden "
                                            "opnieuw geboekt"));
}

} // namespace booking
