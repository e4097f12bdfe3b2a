#pragma once

#include "core/delivery/answeroutbox.h"
#include "core/delivery/bookingport.h"
#include "core/delivery/incomingbackup.h"
#include "core/delivery/keyreservations.h"
#include "core/delivery/progressjournal.h"
#include "core/delivery/waitingrecords.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

class ActivityLog;
class Clock;
class ProgramFolders;
class Settings;

// Takes inbox files through their order records so that each order is booked and answered exactly once,
// whatever stops the program and however many bridges share the inbox (docs/exactly-once.md). A file is
// claimed by renaming it within the inbox folder (atomic on one file system, network shares included): of
// several bridges one wins. From then on the progress journal says how far the file has got; a stopped
// bridge resumes from it. The keys of the rides and the answers take their own ways to the disk
// (KeyReservations, AnswerOutbox); this class decides what happens to each record and when a file is done.
class ClaimedFiles {
public:
    // How long a record whose ride is not stored may wait for the booking before it is refused.
    static constexpr int maxWaitSeconds = WaitingRecords::maxWaitSeconds;
    // Files are claimed in groups of about this many records, with the keys of their first rides.
    static constexpr int batchSize = AnswerOutbox::batchSize;

    // What the poller does for every claimed file: its warning lines for a lasting cause (said when the
    // cause appears and while it lasts, until clear(key)), what follows each finished record, what comes
    // before each file is processed, and what follows each answer that went out.
    struct PollerHooks {
        std::function<void(const QString &key, const QString &message)> once;
        std::function<void(const QString &key)> clear;
        std::function<void()> recordDone;
        std::function<void()> beforeFile; // between files, never within one
        std::function<void(const QString &code)> answered;
        std::function<bool()> stopRequested; // asked before each record and each file
    };

    // An inbox file ready to be claimed, with the number of order records it seems to hold.
    struct InboxFile {
        QString path;
        QString name;
        int expectedRecords = 1;
        QByteArray nativePath; // the file's own bytes, which find it also where path cannot
        FileIdentity identity; // of the file the checks before the claim looked at
    };

    ClaimedFiles(Settings &settings, ActivityLog &log, BookingPort &booking, const AnswerForm &answerForm,
                 const ProgramFolders &folders, const Clock &clock, PollerHooks hooks);

    // Finishes the files this bridge claimed earlier and has not finished, oldest first.
    void resumeAll();
    // Claims the files and processes them in their order; a file another bridge claimed first is passed
    // by.
    void take(const QList<InboxFile> &files);
    // Publishes every answer staged so far, once it is on disk, and lets go of the files that are done:
    // the end of a scan.
    void drain();
    // Commits the rides booked since the last call, which may wait for a common commit (BookingPort::
    // groupRides). When they were taken back instead, their answers are withdrawn and their files wait for
    // the next try, which looks their keys up first.
    void commitRides();

    // Takes over the files that a silent bridge (`ownerName`, whose claim journal is `ownerJournal` and
    // whose answer copies are in `ownerBackups`) holds claimed in the inbox; of several bridges trying,
    // one gets each file. resumeAll() finishes them. The number of files taken. Throws RvxError when the
    // owner's journal cannot be read: nothing is taken then.
    int takeOver(const QString &ownerName, const QString &ownerJournal, const QString &ownerBackups);
    // The names in the inbox of the files this bridge holds claimed.
    QStringList claimedNames() const;
    // Counts every claim made, resumed, taken over or let go: the names above changed when this did.
    quint64 claimChanges() const { return claimChanges_; }

    // `HuidigeOrderId`: the order identifier of the record being booked, or of the last one answered.
    const QString &currentOrderId() const { return currentOrderId_; }

private:
    static QString newToken(const Clock &clock);
    static QString waitKey(const QString &token);
    void loadJournal();
    void announceResume(const ProgressRecord &r);
    // The claims with the keys of their first rides on record, or none when they cannot be written.
    QList<ProgressRecord> recordClaims(const QList<InboxFile> &files);
    // Renames each file to its claimed name; the tokens of the files this bridge got.
    QStringList renameClaimed(const QList<ProgressRecord> &claims, const QList<InboxFile> &files);
    void processEach(const QStringList &tokens);
    // Processes one claimed file; a failure is logged, and the file is tried again at the next scan.
    void processOne(ProgressRecord &r);
    // A claim taken over: the owner's last state and its staged answers made this claim's. False when
    // that cannot be put on record now; it is tried again at the next scan.
    bool adopt(ProgressRecord &r);
    // Throws ClaimLost when another bridge has taken the file over.
    void checkClaim(const ProgressRecord &r) const;
    // The file was taken over while this bridge was silent: nothing more is done for it here.
    void lose(const ProgressRecord &r);
    // The claim was lost between its check and the ride's insert: the order may have two rides now.
    void warnOfSecondRide(const ProgressRecord &r, const QString &orderId);
    void processClaimed(ProgressRecord &r);
    void processText(ProgressRecord &r, QString text);
    void handleRecord(ProgressRecord &r, int index, QString record);
    // What became of the record: refused after its wait, or booked now. Throws RecordWaits while it waits.
    Booked decide(ProgressRecord &r, int index, QString record, QStringList &acceptedNames);
    // Books the record, unless an interrupted booking already stored its ride; the names of an accepted
    // answer were asked for before its ride was stored.
    Booked book(ProgressRecord &r, int index, QString record, QStringList &acceptedNames);
    // Writes the answer of record `index` (and its backup copy) under staged names for the next batch.
    // Throws RecordWaits.
    void stageAnswer(ProgressRecord &r, int index, const Booked &booked, QStringList names);
    // A group of rides is committed once it has waited this long: it holds an SQLite file's turn, which
    // other bridges wait for.
    bool rideGroupDue() const;
    void flushIfDue();
    // Closes the batch of staged answers once the batch before it is finished.
    void flush();
    // Waits until the batch on its way is on disk, puts its answers on record, publishes them and lets go
    // of the files that are done.
    void finishBatch();
    // Puts the batch's new answers on record; false, with the answers held, when that cannot be done.
    bool recordAnswers(AnswerOutbox::Batch &batch);
    void publishAnswers(const AnswerOutbox::Batch &batch);
    bool publishAnswer(ProgressRecord &r, int index, const StagedAnswer &answer);
    // Holds the file's later answers and records until the next try, so that its answers go out in order.
    void hold(const QString &token, const QString &why);
    void giveBack(const ProgressRecord &r);
    void letGo(const ProgressRecord &r);
    enum class KeepOnRecord { No, Yes };
    void forget(const ProgressRecord &r, KeepOnRecord keep = KeepOnRecord::No);
    bool liesInTheInbox(const ProgressRecord &r) const;
    bool stopRequested() const;
    QString inbox() const;
    QString outbox() const;

    Settings &settings_;
    ActivityLog &log_;
    BookingPort &booking_;
    const AnswerForm &answerForm_;
    const ProgramFolders &folders_;
    const Clock &clock_;
    PollerHooks hooks_;
    IncomingBackup backup_;
    ProgressJournal journal_;
    KeyReservations keys_;
    AnswerOutbox answers_;
    bool loaded_ = false;
    QString currentOrderId_;
    const ProgressRecord *claimBeingBooked_ = nullptr; // the claim whose record is being booked
    QMap<QString, ProgressRecord> open_;               // by token: claim order
    quint64 claimChanges_ = 0;                         // every insert into and removal from open_
    QSet<QString> announced_;
    WaitingRecords waiting_;
    // Per token, why an answer of the file could not go out: its later records wait until the next try.
    QHash<QString, QString> blocked_;
    // The accepted answers staged since the rides were last committed: none goes on record before that.
    struct UncommittedRide {
        QString token;
        int index = 0;
    };
    QList<UncommittedRide> uncommitted_;
    QElapsedTimer oldestUncommitted_;
};
