#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How far this bridge has got with one inbox file it claimed, kept on disk so that a bridge stopped at any
// moment can finish the file without losing an order, booking one twice or answering one twice. It is
// written whole (temporary name, sync, rename) before the step it protects.
struct ProgressRecord {
    QString token;       // the claim's own mark; also the record's file name
    QString inboxPath;   // where the file lay in the inbox
    QString claimedPath; // the file while this bridge holds it; it may not exist yet if the claim was cut off
    QString fileName;    // the entry's name in the inbox, for the backup copy
    int finished = 0;    // records answered, in the order the file is cut
    // For record `finished`, when set: its ride is about to be stored, or was stored, under this key.
    QString temporaryKey;
    // For record `finished`, when set: its acknowledgement is staged and goes out under the first free
    // name of this list (the name of this moment first). With a temporary key beside it, the acceptance
    // was staged before the post, and goes out only if the ride is stored.
    QStringList answerNames;
    QString answerFolder; // the outbox it is staged in

    // The staged acknowledgement of record `index`, in the outbox so that it can be published there.
    QString stagedAnswerPath(const QString &outbox, int index) const;
};

// The folder of progress records of one bridge.
class ProgressStore {
public:
    explicit ProgressStore(QString folder);

    // Throws RvxError when the record cannot be written; the earlier record then stays.
    void save(const ProgressRecord &record) const;
    void remove(const ProgressRecord &record) const;
    // Every record in the folder, oldest claim first. A record that cannot be read is reported through
    // `unreadable` (its file name) and skipped.
    QList<ProgressRecord> loadAll(QStringList *unreadable = nullptr) const;

private:
    QString pathOf(const QString &token) const;
    QString folder_;
};
