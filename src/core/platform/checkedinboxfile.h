#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// A file that another party wrote into the inbox, opened once and judged by what was opened. The name is
// never followed when it is a link, opening never blocks (a FIFO), and everything that is read comes from
// the descriptor that was checked, never from the name again: the writer can swap the name meanwhile.
class CheckedInboxFile {
public:
    // Orders are a few kilobytes each; a file past this is most likely no order file, and reading it
    // whole could take all memory.
    static constexpr qint64 defaultSizeLimit = qint64(64) << 20;
    // The settings file's entry that raises or lowers the limit, in MB; named in the operator's line.
    static constexpr QLatin1StringView sizeLimitEntry{"RVXMaxBestandMB"};

    enum class Verdict {
        Readable,
        NotARegularFile, // a link, FIFO, device or socket: not read
        TooLarge,        // larger than the limit: not read
    };

    // Throws RvxError when the entry cannot be opened: missing, a folder, no permission. nativePath: the
    // entry's own bytes where its name is not what QFile::encodeName(path) gives.
    CheckedInboxFile(const QString &path, qint64 sizeLimit, const QByteArray &nativePath = {});
    ~CheckedInboxFile();
    CheckedInboxFile(const CheckedInboxFile &) = delete;
    CheckedInboxFile &operator=(const CheckedInboxFile &) = delete;

    Verdict verdict() const { return verdict_; }
    // NotARegularFile: what the entry is, in the operator's words.
    QString kind() const;
    // TooLarge: the line for the operator, naming the size and the limit.
    QString tooLargeText() const;

    qint64 size() const { return info_.st_size; }
    qint64 sizeLimit() const { return sizeLimit_; }
    // What was opened (device, inode, owner, links, times); for a link, what the name itself is.
    const struct stat &status() const { return info_; }
    // -1 for a link, which is never opened.
    int descriptor() const { return fd_; }

    // The content from the start, read from the descriptor: never more than the limit. Throws RvxError
    // when it cannot be read, when the verdict is not Readable, or when the file has grown past the limit
    // since it was opened.
    QByteArray readAll() const;

private:
    QString path_;
    qint64 sizeLimit_;
    int fd_ = -1;
    struct stat info_ {};
    Verdict verdict_ = Verdict::NotARegularFile;
};
