#include "core/delivery/progressjournal.h"

#include "core/delivery/jsonline.h"
#include "core/platform/atomicfile.h"
#include "core/platform/checkedinboxfile.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString journalName = QStringLiteral("voortgang.jsonl");
// An answer's names in one text: no file name holds a slash, and one text costs far less to write and
// read than sixty.
constexpr QChar nameSeparator = u'/';
// Past this size the journal is written anew with only the open claims.
constexpr qint64 rewriteAboveBytes = 1024 * 1024;
// Far more than a journal written anew past rewriteAboveBytes ever holds.
constexpr qint64 largestJournalBytes = qint64(256) << 20;

QByteArray encode(const ProgressRecord &r) {
    JsonLine keys;
    for (auto it = r.keys.cbegin(); it != r.keys.cend(); ++it)
        keys.text(QByteArray::number(it.key()), it.value());
    JsonLine answers;
    for (auto it = r.answers.cbegin(); it != r.answers.cend(); ++it)
        answers.object(QByteArray::number(it.key()),
                       JsonLine()
                           .text(QByteArrayLiteral("names"), it->names.join(nameSeparator))
                           .text(QByteArrayLiteral("folder"), it->folder)
                           .text(QByteArrayLiteral("code"), it->code));
    JsonLine o;
    o.text(QByteArrayLiteral("token"), r.token)
        .text(QByteArrayLiteral("inboxPath"), r.inboxPath)
        .text(QByteArrayLiteral("claimedPath"), r.claimedPath)
        .text(QByteArrayLiteral("fileName"), r.fileName)
        // As text: a JSON number holds no 64-bit inode exactly.
        .text(QByteArrayLiteral("device"), QString::number(r.identity.device))
        .text(QByteArrayLiteral("inode"), QString::number(r.identity.inode))
        .number(QByteArrayLiteral("finished"), r.finished)
        .object(QByteArrayLiteral("keys"), keys)
        .object(QByteArrayLiteral("answers"), answers);
    // Only claims taken over from another bridge carry these.
    if (!r.earlierTokens.isEmpty())
        o.textArray(QByteArrayLiteral("earlierTokens"), r.earlierTokens);
    if (!r.ownerJournal.isEmpty())
        o.text(QByteArrayLiteral("ownerJournal"), r.ownerJournal);
    if (!r.ownerBackups.isEmpty())
        o.text(QByteArrayLiteral("ownerBackups"), r.ownerBackups);
    return o.toJson() + '\n';
}

QByteArray doneLine(const QString &token) {
    return JsonLine()
               .text(QByteArrayLiteral("token"), token)
               .boolean(QByteArrayLiteral("done"), true)
               .toJson() +
           '\n';
}

// A record index as the journal writes it: a number from `finished` on.
bool indexOf(const QString &text, int finished, int &index) {
    bool ok = false;
    index = text.toInt(&ok);
    return ok && index >= finished;
}

enum class Line { Owner, Open, Done, Unreadable };

QByteArray ownerLine(const QString &owner) {
    return JsonLine().text(QByteArrayLiteral("owner"), owner).toJson() + '\n';
}

// The machine, as the system names it for good: a host name may be given to another machine.
QString machineId() {
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? QSysInfo::machineHostName() : QString::fromLatin1(id);
}

Line decode(const QByteArray &line, ProgressRecord &r, QString &owner) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Line::Unreadable;
    const QJsonObject o = document.object();
    if (const QJsonValue value = o.value(QLatin1StringView("owner")); value.isString()) {
        owner = value.toString();
        return Line::Owner;
    }
    r.token = o.value(QLatin1StringView("token")).toString();
    if (r.token.isEmpty())
        return Line::Unreadable;
    if (o.value(QLatin1StringView("done")).toBool())
        return Line::Done;
    r.inboxPath = o.value(QLatin1StringView("inboxPath")).toString();
    r.claimedPath = o.value(QLatin1StringView("claimedPath")).toString();
    r.fileName = o.value(QLatin1StringView("fileName")).toString();
    r.identity = {o.value(QLatin1StringView("device")).toString().toULongLong(),
                  o.value(QLatin1StringView("inode")).toString().toULongLong()};
    r.finished = o.value(QLatin1StringView("finished")).toInt(-1);
    // A claimed file's name carries its claim's mark, so that no two claims can hold one file (which
    // would book its orders twice): a line that says otherwise was not written by a bridge.
    if (!r.claimedPath.endsWith(QLatin1Char('.') + r.token + QLatin1StringView(".rvxclaim")) ||
        r.finished < 0)
        return Line::Unreadable;
    for (const QJsonValue token : o.value(QLatin1StringView("earlierTokens")).toArray()) {
        if (token.toString().isEmpty())
            return Line::Unreadable;
        r.earlierTokens.append(token.toString());
    }
    r.ownerJournal = o.value(QLatin1StringView("ownerJournal")).toString();
    r.ownerBackups = o.value(QLatin1StringView("ownerBackups")).toString();
    const QJsonObject keys = o.value(QLatin1StringView("keys")).toObject();
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        int index = 0;
        if (!indexOf(it.key(), r.finished, index) || it.value().toString().isEmpty())
            return Line::Unreadable;
        r.keys.insert(index, it.value().toString());
    }
    const QJsonObject answers = o.value(QLatin1StringView("answers")).toObject();
    for (auto it = answers.constBegin(); it != answers.constEnd(); ++it) {
        int index = 0;
        StagedAnswer answer;
        answer.folder = it.value().toObject().value(QLatin1StringView("folder")).toString();
        answer.code = it.value().toObject().value(QLatin1StringView("code")).toString();
        answer.names = it.value()
                           .toObject()
                           .value(QLatin1StringView("names"))
                           .toString()
                           .split(nameSeparator, Qt::SkipEmptyParts);
        if (!indexOf(it.key(), r.finished, index) || answer.folder.isEmpty() || answer.names.isEmpty())
            return Line::Unreadable;
        r.answers.insert(index, answer);
    }
    return Line::Open;
}

} // namespace

QString ProgressRecord::stagedAnswerPath(const QString &outbox, int index) const {
    return joinPath(outbox, QLatin1StringView(".rvx-") + token + QLatin1Char('-') + QString::number(index) +
                                QLatin1StringView(".tmp"));
}

ProgressJournal::ProgressJournal(QString folder)
    : folder_(std::move(folder)) {}

ProgressJournal::~ProgressJournal() {
    close();
}

QString ProgressJournal::path() const {
    return joinPath(folder_, journalName);
}

QString ProgressJournal::owner() const {
    const QFileInfo folder(folder_);
    const QString canonical = folder.canonicalFilePath();
    return machineId() + QLatin1Char(':') + (canonical.isEmpty() ? folder.absoluteFilePath() : canonical);
}

QString ProgressJournal::setAside() {
    for (int n = 1;; ++n) {
        const QString aside = path() + QStringLiteral(".%1.vreemd").arg(n);
        if (QFileInfo::exists(aside))
            continue;
        if (std::rename(QFile::encodeName(path()).constData(), QFile::encodeName(aside).constData()) != 0)
            throwWriteFailure(aside, errno);
        return aside;
    }
}

QList<ProgressRecord> ProgressJournal::load(QStringList *unreadable, Foreign *foreign) {
    close();
    open_.clear();
    doneLines_.clear();
    QFile file(path());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (unreadable)
            unreadable->append(journalName);
        return {};
    }
    const QByteArray content = file.readAll();
    file.close();
    QMap<QString, ProgressRecord> records;
    const QString ours = owner();
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        ProgressRecord r;
        QString lineOwner;
        switch (decode(lines[i], r, lineOwner)) {
        case Line::Owner:
            // A copied program folder brings the other bridge's claims along: they are that bridge's to
            // finish, never this one's.
            if (lineOwner != ours) {
                open_.clear();
                const QString aside = setAside();
                if (foreign)
                    *foreign = {lineOwner.section(QLatin1Char(':'), 1), aside};
                return {};
            }
            break;
        case Line::Open:
            records.insert(r.token, r);
            open_.insert(r.token, lines[i] + '\n');
            break;
        case Line::Done:
            records.remove(r.token);
            open_.remove(r.token);
            break;
        case Line::Unreadable:
            // The last line may have been cut off by a stop: the step it was written for never happened.
            if (i + 1 < lines.size() && unreadable)
                unreadable->append(journalName + QLatin1Char(':') + QString::number(i + 1));
            break;
        }
    }
    QByteArray compact = open_.isEmpty() ? QByteArray() : ownerLine(ours);
    for (const QByteArray &line : std::as_const(open_))
        compact += line;
    if (compact != content) {
        try {
            rewrite(open_);
        } catch (const RvxError &) {
            // The journal on disk still holds these states; the next write tries again.
            needsRewrite_ = true;
        }
    } else {
        size_ = content.size();
    }
    return records.values();
}

QList<ProgressRecord> ProgressJournal::readOpen(const QString &path) {
    if (!QFileInfo::exists(path))
        return {};
    // Where another bridge keeps its journal is read from the inbox, which others write too: only a
    // journal of this bridge's own user counts, never a link or a file someone else wrote.
    const CheckedInboxFile file(path, largestJournalBytes);
    if (file.verdict() != CheckedInboxFile::Verdict::Readable || file.status().st_uid != ::geteuid())
        throw RvxError(QStringLiteral("Voortgangsbestand %1 is geen gewoon bestand van deze gebruiker; het "
                                      "wordt niet gelezen")
                           .arg(path));
    QMap<QString, ProgressRecord> records;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        ProgressRecord r;
        QString lineOwner;
        const Line kind = line.isEmpty() ? Line::Unreadable : decode(line, r, lineOwner);
        if (kind == Line::Open)
            records.insert(r.token, r);
        else if (kind == Line::Done)
            records.remove(r.token);
    }
    return records.values();
}

void ProgressJournal::write(const QList<const ProgressRecord *> &records, Durability durability) {
    // The states count only once written: a failed write must not reach a later rewrite either.
    QMap<QString, QByteArray> updated = open_;
    QByteArray lines;
    for (const ProgressRecord *r : records) {
        const QByteArray line = encode(*r);
        updated.insert(r->token, line);
        lines += line;
    }
    if (needsRewrite_) {
        // An earlier write failed halfway: the journal is made whole again, with these states in it.
        rewrite(updated);
        open_ = std::move(updated);
        return;
    }
    append(doneLines_ + lines, durability);
    doneLines_.clear();
    open_ = std::move(updated);
    if (size_ > rewriteAboveBytes)
        rewrite(open_);
}

void ProgressJournal::finish(const ProgressRecord &record) {
    open_.remove(record.token);
    if (open_.isEmpty()) {
        close();
        QFile::remove(path());
        needsRewrite_ = false;
        size_ = 0;
        doneLines_.clear();
        return;
    }
    // Goes to disk with the next write: a claim that stays on record meanwhile finds its claimed file
    // gone when it is resumed, and is dropped then.
    doneLines_ += doneLine(record.token);
}

void ProgressJournal::open() {
    const QByteArray name = QFile::encodeName(path());
    fd_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throwWriteFailure(path(), errno);
    size_ = ::lseek(fd_, 0, SEEK_END);
    // A new journal's name must be on disk before anything counts on the journal.
    if (size_ == 0 && (::fsync(fd_) != 0 || !syncFolder(folder_))) {
        const int error = errno;
        close();
        throwWriteFailure(path(), error);
    }
}

void ProgressJournal::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void ProgressJournal::append(QByteArray lines, Durability durability) {
    if (fd_ < 0)
        open();
    if (size_ == 0)
        lines.prepend(ownerLine(owner()));
    for (qsizetype done = 0; done < lines.size();) {
        const ssize_t written = ::write(fd_, lines.constData() + done, size_t(lines.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            // A line cut off in the middle of the journal would spoil the next one: cut it away, or
            // write the journal anew at the next write.
            if (::ftruncate(fd_, size_) != 0)
                needsRewrite_ = true;
            throwWriteFailure(path(), error);
        }
        done += written;
    }
    size_ += lines.size();
    if (durability == Durability::Synced && ::fdatasync(fd_) != 0) {
        const int error = errno;
        needsRewrite_ = true; // what reached the disk is unknown: the next write writes it anew
        throwWriteFailure(path(), error);
    }
}

void ProgressJournal::rewrite(const QMap<QString, QByteArray> &states) {
    close();
    doneLines_.clear(); // the claims they name are not written again
    if (states.isEmpty()) {
        QFile::remove(path()); // a journal left behind holds no open claim, so it is harmless
        needsRewrite_ = false;
        size_ = 0;
        return;
    }
    QByteArray content = ownerLine(owner());
    for (const QByteArray &line : states)
        content += line;
    needsRewrite_ = true; // until this succeeds
    writePrivateFileAtomically(path(), content);
    needsRewrite_ = false;
    size_ = content.size();
}
