#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <exception>
#include <functional>

// What a booking made of one order record.
struct Booked {
    bool accepted = false; // answered "1"; false: refused or failed, answered "2"
    // `HuidigeOrderId` after the booking: the record's orderId once the booking has started filling the
    // ride, empty when it ended before that.
    QString orderId;
};

// What a booking that may have been interrupted left in the database.
struct StoredRide {
    enum class State {
        NotStored, // book the record as usual
        Found,     // stored; its journal row exists now
        Ambiguous, // several rides carry the key: stored, but no journal row may be attached
    };
    State state = State::NotStored;
    QString orderId; // as the booking would have set it; empty when not stored
};

// What delivery hands every order record to: the ride booking. It books; it does not answer.
class BookingPort {
public:
    // Called by the booking with the order's identifier just before it stores the ride: the temporary
    // key to store it under, which the caller has on record by then, should the program stop before the
    // booking is done. It may throw RecordWaits; any other failure refuses the record.
    using KeyForRide = std::function<QString(const QString &orderId)>;

    virtual ~BookingPort() = default;

    // `VerwerkRit`: books one record, given as its text with its own line breaks (what a list of its lines
    // would be with CR LF after each). The booking owns the text, so that it can let go of a large order
    // before the ride is stored. Throws only RecordWaits: from keyForRide, or when the database is busy,
    // locked or out of reach for the moment.
    virtual Booked VerwerkRit(QString record, const KeyForRide &keyForRide) = 0;

    // Temporary keys that no stored ride carries and that this process has not handed out before, for
    // rides about to be booked. Throws RvxError when the database cannot be asked.
    virtual QStringList newTemporaryKeys(int count) = 0;

    // Looks for the ride an interrupted booking of this record stored under temporaryKey, with the look-up
    // the booking itself uses, and writes its journal row when it is missing. Throws RvxError when the
    // database cannot be asked.
    virtual StoredRide finishStored(QStringView record, const QString &temporaryKey) = 0;

    // Asked just before the journal row of a ride is written (by VerwerkRit and finishStored), and again
    // right after it: throws ClaimLost when the record is no longer this bridge's to finish, because another
    // bridge took its file over. A booking without journal rows may ignore it.
    using ClaimCheck = std::function<void()>;
    virtual void setClaimCheck(ClaimCheck) {}

    // From now on, where a commit costs waits for the disk of its own (an embedded database file), the
    // rides and journal rows of several bookings may commit together: a ride VerwerkRit stored and a
    // journal row finishStored wrote are durable only once commitRides() has returned. Until then no
    // answer may be put on record for them.
    virtual void groupRides() {}
    // Commits what was stored since the last call. Throws RecordWaits when it was taken back instead (a
    // passing fault, a lost connection): every record booked since the last call must be tried again,
    // its key looked up first. Until it is called after such a loss, every booking waits.
    virtual void commitRides() {}
};

// The acknowledgement's form: what delivery writes for an answered record, and under which names.
class AnswerForm {
public:
    virtual ~AnswerForm() = default;

    // The acknowledgement's bytes for the code ("1" or "2").
    virtual QByteArray bytes(const QString &orderId, const QString &code) const = 0;
    // Every file name the acknowledgement may take, the one for this moment first. Throws RvxError when
    // no such name can be made.
    virtual QStringList names(const QString &orderId, const QString &code) const = 0;
};

// A record that cannot go on now, but must not be answered yet: it waits in its claimed file and is taken
// up again at the next scan.
class RecordWaits : public std::exception {
public:
    explicit RecordWaits(QString message, QString orderId = {})
        : message_(std::move(message))
        , orderId_(std::move(orderId)) {}
    const QString &message() const noexcept { return message_; }
    // The record's orderId, where the booking had read it: a refusal after the wait carries it.
    const QString &orderId() const noexcept { return orderId_; }
    const char *what() const noexcept override { return "record waits"; }

private:
    QString message_;
    QString orderId_;
};

// The record's file was taken over by another bridge while this one was silent (paused, suspended): this
// bridge must not take another durable step for it. A RecordWaits, so that the booking passes it on as it
// passes on every wait; delivery never counts it as one.
class ClaimLost : public RecordWaits {
public:
    using RecordWaits::RecordWaits;

    // The booking had committed this record's ride when the claim was found lost: only then may the
    // bridge that took the file over have stored a second one. A ride taken back with its transaction
    // leaves nothing to check.
    bool rideCommitted = false;
};
