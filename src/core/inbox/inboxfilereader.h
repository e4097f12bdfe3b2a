#pragma once

#include "core/platform/checkedinboxfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

class Clock;

// Reads an inbox file whole, but not while another process may still be writing it. A read lease is
// refused while any process has the file open for writing; where leases are not available (network
// shares, files of another user) a file is taken once its size and time stamp have stood still for two
// seconds.
class InboxFileReader {
public:
    // How long a file without a lease must keep its size and time stamp before it is taken.
    static constexpr int stableForMs = 2000;

    enum class Status {
        Read,
        StillBeingWritten, // leave it for a later scan
        NotARegularFile,   // a link, FIFO, device or socket: never read, never taken in
        TooLarge,          // past the size limit: never read, never taken in
    };
    // A writer that holds a file longer than this is named in the log: the order it carries waits.
    static constexpr qint64 writerHangsAfterMs = 60 * 1000;
    // A file whose text does not end with the closing tag of its root element may be written in rounds
    // (open, append, close): it is taken only once it has stood still this long.
    static constexpr qint64 unfinishedForMs = 60 * 1000;

    struct Result {
        Status status = Status::StillBeingWritten;
        // True once while a file is being written: the first time it has waited longer than
        // writerHangsAfterMs.
        bool writerHangs = false;
        QByteArray content;
        qint64 size = 0;
        qint64 modifiedMs = 0;
        // Read: which file was read, so that a claim can tell whether its name still stands for it.
        dev_t device = 0;
        ino_t inode = 0;
        // NotARegularFile: what the entry is, for the operator.
        QString kind;
        // TooLarge: the line for the operator, naming the size and the limit.
        QString message;
    };

    enum class Leases { UseWhereSupported, Never };
    explicit InboxFileReader(const Clock &clock, Leases leases = Leases::UseWhereSupported);

    // Throws RvxError when the file cannot be opened or read. Only regular files within the size limit
    // are read: a link could hand out a file the inbox's writer may not read, opening a FIFO could block
    // the scan, and a huge file (or a device) could take all memory. nativePath: the file's own bytes
    // where its name is not what QFile::encodeName(path) gives.
    Result read(const QString &path, qint64 sizeLimit = CheckedInboxFile::defaultSizeLimit,
                const QByteArray &nativePath = {});

    // Files not asked for between these calls are forgotten.
    void beginScan();
    void endScan();

private:
    struct Observation {
        qint64 size;
        qint64 modifiedNs;
        QDateTime since;
    };
    // Whether the file has kept its size and time stamp for forMs, as `seen` remembers it.
    bool stoodStill(QHash<QString, Observation> &seen, const QString &path, qint64 size, qint64 modifiedNs,
                    qint64 forMs) const;
    Result waitForWriter(const QString &path);

    const Clock &clock_;
    Leases leases_;
    QHash<QString, Observation> observations_;
    QHash<QString, Observation> unfinished_; // files read whole whose text looked unfinished
    struct Wait {
        QDateTime since;
        bool announced = false;
    };
    QHash<QString, Wait> waits_;
    QSet<QString> seenThisScan_;
};
