#pragma once

#include "core/inbox/incomingbackup.h"
#include "core/inbox/orderhandler.h"
#include "core/inbox/progressrecord.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

class ActivityLog;
class Clock;
class ProgramFolders;
class Settings;

// Takes inbox files through their order records so that each order is booked and answered exactly once,
// whatever stops the program and however many bridges share the inbox. A file is claimed by renaming it
// within the inbox folder (atomic on one file system, network shares included): of several bridges one
// wins. From then on a progress record in the program's working folders says how far the file has got;
// a stopped bridge resumes from it.
class ClaimedFiles {
public:
    // How long a record may wait for the booking before it is refused.
    static constexpr int maxWaitSeconds = 5 * 60;

    // What the poller does for every claimed file: its warning lines for a lasting cause (said when the
    // cause appears and while it lasts, until clear(key)), and what follows each finished record.
    struct PollerHooks {
        std::function<void(const QString &key, const QString &message)> once;
        std::function<void(const QString &key)> clear;
        std::function<void()> recordDone;
    };

    ClaimedFiles(Settings &settings, ActivityLog &log, OrderHandler &orders, const ProgramFolders &folders,
                 const Clock &clock, QString &huidigeOrderId, PollerHooks hooks);

    // Finishes the files this bridge claimed earlier and has not finished, oldest first.
    void resumeAll();
    // Claims the inbox file and processes it; a file another bridge claimed first is passed by.
    void take(const QString &inboxPath, const QString &name);

private:
    void announceResume(const ProgressRecord &r, int answered);
    void process(ProgressRecord &r);
    void processText(ProgressRecord &r, QString text);
    void handleRecord(ProgressRecord &r, int index, QString record);
    bool book(ProgressRecord &r, int index, const QStringList &lines);
    // Writes the answer of record `index` (and its backup copy) under staged names, synced, and notes
    // them in the record. Throws RecordWaits.
    void stage(ProgressRecord &r, int index, const QByteArray &bytes, const QStringList &names);
    void answer(ProgressRecord &r, int index, const QString &orderId, const QString &code);
    void publishAnswer(ProgressRecord &r, int index);
    void giveBack(const ProgressRecord &r);
    void letGo(const ProgressRecord &r);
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
    ProgressStore store_;
    QSet<QString> announced_;
    QSet<QString> unresolved_; // resumed files not announced until the look-up tells how far they got
    QHash<QString, QDateTime> waitingSince_; // "token:index" of records the booking could not finish yet
};
