#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QSaveFile>
#include <QSet>
#include <QString>

#include <sys/types.h>

// The one way the bridge writes a file: whole or not at all, and on disk before it counts as written.
// The bytes go to a temporary file beside the target, which is synced and then renamed over the target;
// the folder is synced so that the new name survives a power cut too. Every step is checked: a failed
// write, flush, sync or rename throws RvxError with a Dutch message and leaves any earlier file of that
// name untouched. A file that is not committed is discarded when the writer ends.
class AtomicFile {
public:
    // Opens the temporary file at once; throws RvxError when it cannot be made. `permissions`, when given,
    // are set on the new file before any byte is written (for files that hold a password).
    explicit AtomicFile(const QString &path, QFileDevice::Permissions permissions = {});
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Throws RvxError unless every byte was taken.
    void write(const QByteArray &bytes);
    // For writers that stream into a device: unbuffered, so that write() reports a full disk at once
    // (-1) instead of losing the bytes in a buffer. Call commit() afterwards all the same.
    QIODevice &device() { return file_; }
    // Flush, sync, rename, sync the folder. Throws RvxError; the target then stays as it was.
    void commit();

    const QString &path() const { return path_; }

private:
    [[noreturn]] void fail(const QString &reason);

    QString path_;
    QSaveFile file_;
};

// Makes the names in a folder durable: a new name or a rename survives a power cut only once the folder
// that holds it is synced. False with errno set when that fails.
bool syncFolder(const QString &folder);

// The failure to write `path`, with the system's reason for `error` (an errno), as the operator reads it.
[[noreturn]] void throwWriteFailure(const QString &path, int error);

// Writes `content` as the whole file at `path` through AtomicFile. Throws RvxError.
void writeFileAtomically(const QString &path, const QByteArray &content);

// The same, with the given permissions set before any content is written.
void writeFileAtomically(const QString &path, const QByteArray &content,
                         QFileDevice::Permissions permissions);

// The same, creating the file with owner-only permissions (for files that hold a password or what orders
// tell about passengers).
void writePrivateFileAtomically(const QString &path, const QByteArray &content);

// New files that become durable together, for a step that writes several files before it may count on
// any of them: each is written under its own name at once, and commit() makes every file and then every
// folder durable with one wait for the disk, where an AtomicFile each would wait for every file and its
// folder. Only for names nothing refers to until commit() has returned (staged copies): a half-written
// one after a power cut is then harmless, the step is done again. A file of the name that is there
// already is unlinked, never written into, so that no other name of its contents is touched. Throws
// RvxError; files of a batch that is not committed are removed when it ends, or by discard().
class FileBatch {
public:
    FileBatch() = default;
    FileBatch(const FileBatch &) = delete;
    FileBatch &operator=(const FileBatch &) = delete;
    ~FileBatch();

    // Created with `mode` less the umask: answers for RVX with the default, backups with privateMode.
    void add(const QString &path, const QByteArray &content, mode_t mode = 0666);
    static constexpr mode_t privateMode = 0600;
    // Takes over the files and folders of `other`, which is empty afterwards.
    void absorb(FileBatch &other);
    // A name made in `folder` by other means (a hard link) that must be durable with the batch.
    void addFolder(const QString &folder);
    bool isEmpty() const { return files_.isEmpty() && folders_.isEmpty(); }
    // Makes the batch durable and starts a new one.
    void commit();
    // Removes the files of the batch and starts a new one.
    void discard();

private:
    struct Entry {
        QString path;
        int fd = -1;
    };
    [[noreturn]] void fail(const QString &path, int error);
    QList<Entry> files_;
    QSet<QString> folders_;
};
