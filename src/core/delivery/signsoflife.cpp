#include "core/delivery/signsoflife.h"

#include "core/delivery/progressjournal.h"
#include "core/platform/checkedinboxfile.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1StringView signEnding(".json");
// A sign is a few hundred bytes and a name per claimed file; anything far larger was not written by a
// bridge.
constexpr qint64 largestSign = qint64(1) << 20;

QString signFolder(const QString &inbox) {
    return joinPath(inbox, SignsOfLife::folderName);
}

QByteArray encode(const BridgeSign &sign) {
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("name"), sign.name},
                             {QStringLiteral("journal"), sign.journal},
                             {QStringLiteral("backups"), sign.backups},
                             {QStringLiteral("run"), sign.run},
                             {QStringLiteral("beat"), QString::number(sign.beat)},
                             {QStringLiteral("wall"), sign.wall.toString(Qt::ISODateWithMs)},
                             {QStringLiteral("claimed"), QJsonArray::fromStringList(sign.claimed)},
                         })
        .toJson(QJsonDocument::Compact);
}

std::optional<BridgeSign> decode(const QString &id, const QByteArray &bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    BridgeSign sign;
    sign.id = id;
    sign.name = o.value(QLatin1StringView("name")).toString();
    sign.journal = o.value(QLatin1StringView("journal")).toString();
    sign.backups = o.value(QLatin1StringView("backups")).toString();
    sign.run = o.value(QLatin1StringView("run")).toString();
    bool numeric = false;
    sign.beat = o.value(QLatin1StringView("beat")).toString().toLongLong(&numeric);
    sign.wall = QDateTime::fromString(o.value(QLatin1StringView("wall")).toString(), Qt::ISODateWithMs);
    for (const QJsonValue name : o.value(QLatin1StringView("claimed")).toArray()) {
        // A claimed file lies in the inbox itself: a name with a slash was not written by a bridge.
        if (name.toString().isEmpty() || name.toString().contains(u'/'))
            return std::nullopt;
        sign.claimed.append(name.toString());
    }
    if (!numeric || sign.run.isEmpty() || sign.journal.isEmpty())
        return std::nullopt;
    return sign;
}

// Signs are read as every file of the inbox is: never followed, never blocked on, never read past a limit.
std::optional<BridgeSign> readSign(const QString &folder, const QString &fileName) {
    try {
        const CheckedInboxFile file(joinPath(folder, fileName), largestSign);
        if (file.verdict() != CheckedInboxFile::Verdict::Readable)
            return std::nullopt;
        return decode(fileName.chopped(signEnding.size()), file.readAll());
    } catch (const RvxError &) {
        return std::nullopt; // gone meanwhile, or not readable by this bridge
    }
}

// What the bridge said it holds, with what its journal holds: a bridge stopped right after it claimed a
// file has not said so yet.
QStringList claimedNames(const BridgeSign &sign) {
    QStringList names = sign.claimed;
    try {
        for (const ProgressRecord &r : ProgressJournal::readOpen(sign.journal))
            names.append(r.fileName + QLatin1Char('.') + r.token + QLatin1StringView(".rvxclaim"));
    } catch (const RvxError &) {
        // Another machine's, or not this user's: what the sign says is all there is to go by.
    }
    names.removeDuplicates();
    return names;
}

} // namespace

SignsOfLife::SignsOfLife(const Clock &clock, const ProgramFolders &folders)
    : clock_(clock) {
    own_.id = idFor(folders.progress());
    own_.name = QSysInfo::machineHostName() + QLatin1Char(':') + QDir::toNativeSeparators(folders.program());
    own_.journal = ProgressJournal(folders.progress()).path();
    own_.backups = folders.outgoingBackups();
    own_.run = QString::number(QRandomGenerator::system()->generate64(), 16);
}

QString SignsOfLife::idFor(const QString &progressFolder) {
    const QString owner = ProgressJournal(progressFolder).owner();
    return QString::fromLatin1(
        QCryptographicHash::hash(owner.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
}

void SignsOfLife::beat(const QString &inbox, const QStringList &claimed) {
    if (inbox.isEmpty() || !QFileInfo(inbox).isDir())
        return;
    const QString folder = signFolder(inbox);
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder) && !QFileInfo(folder).isDir())
        throw RvxError(
            QStringLiteral("Kan map %1 niet maken voor het teken van leven van deze koppeling").arg(folder));
    ++own_.beat;
    own_.wall = clock_.now();
    own_.claimed = claimed;
    writeSign(folder, encode(own_));
}

// The inbox's writer can put anything under these names: the sign folder must be a folder of its own,
// not a link to one elsewhere, and the staged sign is made anew, never opened through a link or over a
// file already there. Written beside and renamed over, so that a reader never sees half a sign. Not
// synced: after a power cut a sign that went back only means a longer wait before a takeover.
void SignsOfLife::writeSign(const QString &folder, const QByteArray &bytes) const {
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw RvxError(QStringLiteral("Kan teken van leven niet schrijven: %1 is geen map").arg(folder));
    const QString target = joinPath(folder, own_.id + signEnding);
    const QString staged = joinPath(folder, QLatin1Char('.') + own_.id + QLatin1StringView(".tmp"));
    const QByteArray stagedName = QFile::encodeName(staged);
    const auto fail = [&staged](int error) {
        throw RvxError(
            QStringLiteral("Kan teken van leven %1 niet schrijven: %2").arg(staged, systemErrorText(error)));
    };
    if (::unlink(stagedName.constData()) != 0 && errno != ENOENT)
        fail(errno);
    const int fd = ::open(stagedName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(errno);
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    const int writeError = errno;
    if (::close(fd) != 0 && written == bytes.size())
        fail(errno);
    if (written != bytes.size())
        fail(written < 0 ? writeError : ENOSPC);
    if (std::rename(stagedName.constData(), QFile::encodeName(target).constData()) != 0)
        throw RvxError(
            QStringLiteral("Kan teken van leven %1 niet schrijven: %2").arg(target, systemErrorText(errno)));
}

QList<SilentBridge> SignsOfLife::silent(const QString &inbox, qint64 limitMs) {
    const QString folder = signFolder(inbox);
    const QStringList names = QDir(folder).entryList({QLatin1Char('*') + signEnding}, QDir::Files);
    const QDateTime now = clock_.now();
    QList<SilentBridge> found;
    for (const QString &name : names) {
        const std::optional<BridgeSign> sign = readSign(folder, name);
        if (!sign || sign->id == own_.id)
            continue;
        Seen &seen = seen_[sign->id];
        if (!seen.since.isValid() || seen.run != sign->run || seen.beat != sign->beat) {
            seen = {sign->run, sign->beat, now};
            continue;
        }
        if (seen.since.msecsTo(now) <= limitMs)
            continue;
        SilentBridge bridge{*sign, {}, idFor(QFileInfo(sign->journal).path()) == sign->id};
        const QStringList claimedByIt =
            bridge.journalIsItsOwn ? claimedNames(*sign) : sign->claimed; // a stranger's journal is not read
        for (const QString &claimed : claimedByIt) {
            if (entryExists(joinPath(inbox, claimed)))
                bridge.stranded.append(claimed);
        }
        if (!bridge.stranded.isEmpty())
            found.append(std::move(bridge));
    }
    return found;
}
