#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// An acknowledgement written whole and synced under a staged name nobody reads, to go out under the first
// free name of its list in its folder.
struct StagedAnswer {
    QStringList names; // the name of the moment it was made first
    QString folder;    // the outbox it was staged in
    QString code;      // "1" or "2"; empty in journals of older versions
};

// Which file was checked before a claim: whatever lies under the claimed name later must be that file.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool known() const { return device != 0 || inode != 0; } // journals of older versions hold none
    bool operator==(const FileIdentity &) const = default;
};

// How far this bridge has got with one inbox file it claimed, kept on disk so that a bridge stopped at any
// moment can finish the file without losing an order, booking one twice or answering one twice.
struct ProgressRecord {
    QString token;       // the claim's own mark
    QString inboxPath;   // where the file lay in the inbox
    QString claimedPath; // the file while this bridge holds it; it may not exist yet if the claim was cut off
    QString fileName;    // the entry's name in the inbox, for the backup copy
    FileIdentity identity;
    int finished = 0; // records answered, in the order the file is cut
    // Temporary keys put on record for records from `finished` on, before any of their rides is stored.
    // A record's ride may be stored under its key; a key that was never handed to the booking is unused.
    QMap<int, QString> keys;
    // Answers of records from `finished` on that are staged and synced, and only wait to be published.
    QMap<int, StagedAnswer> answers;
    // A claim taken over from a bridge that fell silent (docs/exactly-once.md): the tokens of the claims
    // before it, whose staged answers become this claim's, and, until the owner's last state is adopted,
    // where the owner keeps its journal and its backup copies.
    QStringList earlierTokens;
    QString ownerJournal; // empty once adopted
    QString ownerBackups;

    // The staged acknowledgement of record `index`, in the outbox so that it can be published there.
    QString stagedAnswerPath(const QString &outbox, int index) const;
};

// The claim ledger (docs/exactly-once.md): the progress of every file this bridge holds, in one file of
// the program's working folders that only ever grows at its end: each write adds the new state of the claims
// it names, one line each, and is on disk before the step it protects. A write cut off by a stop or a power
// cut leaves at most an unfinished last line, which is passed over; every earlier state stays whole. Once no
// claim is open the file is removed, and at start-up, or when it has grown large, it is written anew with
// only the open claims. Its first line names the bridge it belongs to: the machine and the folder.
class ProgressJournal {
public:
    enum class Durability { Synced, Lazy };

    explicit ProgressJournal(QString folder);
    ~ProgressJournal();
    ProgressJournal(const ProgressJournal &) = delete;
    ProgressJournal &operator=(const ProgressJournal &) = delete;

    // A journal that names another program folder or machine as its own: a copy of another bridge's.
    struct Foreign {
        QString ownerFolder; // where the bridge it belongs to keeps it
        QString setAside;    // where it lies now
    };

    // The open claims on disk, oldest first. Lines that cannot be read, other than an unfinished last
    // one, are reported through `unreadable` (as "<file>:<line number>"). Writes the journal anew. A
    // journal of another bridge (a copied program folder) is not resumed: it is renamed aside, and
    // `foreign` says so.
    QList<ProgressRecord> load(QStringList *unreadable = nullptr, Foreign *foreign = nullptr);
    // Adds the records' states. Synced: on disk when it returns. Throws RvxError; a failed write leaves
    // the states written before it as they were.
    void write(const QList<const ProgressRecord *> &records, Durability durability);
    // The claim is done: it is dropped from the journal, which is removed when no claim is left open.
    void finish(const ProgressRecord &record);

    QString path() const;
    // This bridge, as its journal names it: the machine and the journal's folder.
    QString owner() const;

    // The open claims of the journal at `path`, whoever it belongs to, read without changing it (another
    // bridge's). Unreadable lines are passed over. Throws RvxError when the file cannot be read; none
    // when there is no file.
    static QList<ProgressRecord> readOpen(const QString &path);

private:
    void open();
    void close();
    void append(QByteArray lines, Durability durability);
    QString setAside();
    void rewrite(const QMap<QString, QByteArray> &states);

    QString folder_;
    int fd_ = -1;
    qint64 size_ = 0;
    bool needsRewrite_ = false;
    QByteArray doneLines_;           // claims done since the last write
    QMap<QString, QByteArray> open_; // token -> its last line, for writing the journal anew
};
