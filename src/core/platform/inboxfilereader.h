#pragma once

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
        NotARegularFile,   // a link, FIFO, device or socket: never opened, never taken in
    };
    // A writer that holds a file longer than this is named in the log: the order it carries waits.
    static constexpr qint64 writerHangsAfterMs = 60 * 1000;

    struct Result {
        Status status = Status::StillBeingWritten;
        // True once while a file is being written: the first time it has waited longer than
        // writerHangsAfterMs.
        bool writerHangs = false;
        QByteArray content;
        qint64 size = 0;
        qint64 modifiedMs = 0;
        // NotARegularFile: what the entry is, for the operator.
        QString kind;
    };

    enum class Leases { UseWhereSupported, Never };
    explicit InboxFileReader(const Clock &clock, Leases leases = Leases::UseWhereSupported);

    // Throws RvxError when the file cannot be opened or read. Only regular files are opened: a link
    // could hand out a file the inbox's writer may not read, and opening a FIFO could block the scan.
    // nativePath: the file's own bytes where its name is not what QFile::encodeName(path) gives.
    Result read(const QString &path, const QByteArray &nativePath = {});

    // Files not asked for between these calls are forgotten.
    void beginScan();
    void endScan();

private:
    struct Observation {
        qint64 size;
        qint64 modifiedNs;
        QDateTime since;
    };
    bool stableLongEnough(const QString &path, qint64 size, qint64 modifiedNs);
    Result waitForWriter(const QString &path);

    const Clock &clock_;
    Leases leases_;
    QHash<QString, Observation> observations_;
    struct Wait {
        QDateTime since;
        bool announced = false;
    };
    QHash<QString, Wait> waits_;
    QSet<QString> seenThisScan_;
};
