#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class BookingPort;
class ProgressJournal;
struct ProgressRecord;

// The temporary keys rides are stored under, put on record before the booking may use them: after a stop,
// a record whose key may have been handed out is looked up by that key before it is booked again. Keys go
// on record in batches, so that most rides need no write of their own.
class KeyReservations {
public:
    // How many keys are put on record at once.
    static constexpr int batchSize = 64;

    KeyReservations(BookingPort &booking, ProgressJournal &journal);

    // Keys for the first rides of new claims, to go on record with the claims; fewer, or none, when the
    // database cannot be asked now (they are put on record when they are needed).
    QStringList forNewClaims(int count);
    // A claim loaded from the journal: whether the stopped run handed its keys out is unknown.
    void resumed(const ProgressRecord &r);

    // Whether the key of record `index` may have been handed to the booking: its ride may be stored.
    bool mayBeInUse(const QString &token, int index) const;
    bool anyMayBeInUse(const QString &token) const;
    // The key record `index` is stored under, on record when this returns: with the keys of the records
    // after it, if it had none. Throws RecordWaits.
    QString handOut(ProgressRecord &r, int index);
    // The key was looked up and carries no ride: the booking gets a fresh one.
    void drop(ProgressRecord &r, int index);
    // The record's answer is on record: its key is not looked up again.
    void release(const QString &token, int index);
    void forget(const QString &token);

private:
    BookingPort &booking_;
    ProgressJournal &journal_;
    // Per token, the records whose keys were handed to the booking, or may have been by an earlier run.
    QHash<QString, QSet<int>> inUse_;
};
