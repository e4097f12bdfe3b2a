#pragma once

#include "core/inbox/incomingbackup.h"
#include "core/inbox/orderhandler.h"
#include "core/inbox/progressrecord.h"
#include "core/platform/atomicfile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

class ActivityLog;
class Clock;
class ProgramFolders;
class Settings;

// Takes inbox files through their order records so that each order is booked and answered exactly once,
// whatever stops the program and however many bridges share the inbox. A file is claimed by renaming it
// within the inbox folder (atomic on one file system, network shares included): of several bridges one
// wins. From then on the progress journal in the program's working folders says how far the file has got;
// a stopped bridge resumes from it.
//
// The disk is waited for in batches, not for every order: the claims of a group of files and the keys
// their first rides will be stored under go to disk in one write, before any of those rides is stored;
// the answers of up to batchSize records are staged, synced together (in the background, while the next
// records are booked), put on record in one write, and only then published.
class ClaimedFiles {
public:
    // How long a record may wait for the booking before it is refused.
    static constexpr int maxWaitSeconds = 5 * 60;
    // How many answers are made durable together, and how many keys are put on record at once.
    static constexpr int batchSize = 64;
    // An answer waits at most this long for the rest of its batch.
    static constexpr int maxBatchAgeMs = 1000;

    // What the poller does for every claimed file: its warning lines for a lasting cause (said when the
    // cause appears and while it lasts, until clear(key)), what follows each finished record, and what
    // comes before each file is processed.
    struct PollerHooks {
        std::function<void(const QString &key, const QString &message)> once;
        std::function<void(const QString &key)> clear;
        std::function<void()> recordDone;
        std::function<void()> beforeFile; // between files, never within one
    };

    // An inbox file ready to be claimed, with the number of order records it seems to hold.
    struct InboxFile {
        QString path;
        QString name;
        int expectedRecords = 1;
        QByteArray nativePath; // the file's own bytes, which find it also where path cannot
    };

    ClaimedFiles(Settings &settings, ActivityLog &log, OrderHandler &orders, const ProgramFolders &folders,
                 const Clock &clock, QString &huidigeOrderId, PollerHooks hooks);

    // Finishes the files this bridge claimed earlier and has not finished, oldest first.
    void resumeAll();
    // Claims the files and processes them in their order; a file another bridge claimed first is passed
    // by.
    void take(const QList<InboxFile> &files);
    // Publishes every answer staged so far, once it is on disk, and lets go of the files that are done:
    // the end of a scan.
    void drain();

private:
    struct PendingAnswer {
        QString token;
        int index = 0;
        StagedAnswer answer;
        bool recorded = false; // already synced and on record by an earlier run
    };
    // Answers on their way to the disk, while the next ones are booked.
    struct Batch {
        std::unique_ptr<FileBatch> files;
        QList<PendingAnswer> answers; // in the order they are published
        QStringList completed;        // tokens of files whose last answer is in this batch or before
        std::future<void> durable;    // joined before the files go
    };

    void loadJournal();
    void announceResume(const ProgressRecord &r);
    void processClaimed(ProgressRecord &r);
    void processText(ProgressRecord &r, QString text);
    void handleRecord(ProgressRecord &r, int index, QString record);
    bool book(ProgressRecord &r, int index, const QStringList &lines);
    // The key record `index` is stored under, put on record with the keys of the records after it first
    // if it has none. Throws RecordWaits.
    QString keyFor(ProgressRecord &r, int index);
    // Writes the answer of record `index` (and its backup copy) under staged names for the next flush.
    // Throws RecordWaits.
    void stageAnswer(ProgressRecord &r, int index, const QString &orderId, const QString &code);
    // Closes the batch of staged answers and starts making it durable in the background, once the batch
    // before it is finished.
    void flush();
    void flushIfDue();
    // Waits until the batch on its way is on disk, puts its answers on record, publishes them and lets go
    // of the files that are done.
    void finishBatch();
    bool publishAnswer(ProgressRecord &r, int index, const StagedAnswer &answer);
    void giveBack(const ProgressRecord &r);
    void letGo(const ProgressRecord &r);
    void forget(const ProgressRecord &r);
    // Throws RecordWaits when the record cannot be written.
    void save(const ProgressRecord &r);
    QString outbox() const;

    Settings &settings_;
    ActivityLog &log_;
    OrderHandler &orders_;
    const ProgramFolders &folders_;
    const Clock &clock_;
    QString &huidigeOrderId_;
    PollerHooks hooks_;
    IncomingBackup backup_;
    ProgressJournal journal_;
    bool loaded_ = false;
    QMap<QString, ProgressRecord> open_; // by token: claim order
    // Per token, the records whose keys were handed to the booking, or may have been by an earlier run:
    // their rides may be stored.
    QHash<QString, QSet<int>> keysInUse_;
    QSet<QString> announced_;
    // The answer names the record being booked asked for just before its ride was stored, with its id.
    std::pair<QString, QStringList> acceptanceNames_;
    QHash<QString, QDateTime> waitingSince_; // "token:index" of records the booking could not finish yet
    // Per token, why an answer of the file could not go out: its later records wait until the next try.
    QHash<QString, QString> blocked_;

    std::unique_ptr<FileBatch> staged_; // staged answers and backup names of the batch being filled
    QList<PendingAnswer> pending_;      // in the order they are published
    QStringList completed_;             // tokens of files whose records are all handled
    QElapsedTimer oldestPending_;
    std::optional<Batch> onItsWay_;
};
