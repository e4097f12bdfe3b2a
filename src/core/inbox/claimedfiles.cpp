#include "core/inbox/claimedfiles.h"

#include "core/inbox/freename.h"
#include "core/inbox/orderfiletext.h"
#include "core/inbox/recordcutter.h"
#include "core/log/activitylog.h"
#include "core/platform/atomicfile.h"
#include "core/platform/clock.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"
#include "core/platform/testhooks.h"
#include "core/platform/textdecoding.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

namespace {

// "exchanges version=" + '"' + "3.0" + '"'
constexpr QStringView envelope = u"exchanges version=\"3.0\"";

// Sorts in claim order and differs between bridges that claim in the same millisecond.
QString newToken(const Clock &clock) {
    return clock.now().toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QLatin1Char('-') +
           QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

// In the bridge's own backup folder nobody takes files away, so once the names of the form are used up
// a counter is added rather than letting every later answer wait for ever.
QStringList counterNames(const QString &first) {
    const QString base = first.endsWith(QLatin1StringView(".xml")) ? first.chopped(4) : first;
    QStringList all;
    for (int n = 1; n <= 999; ++n)
        all.append(base + QLatin1Char('_') + QString::number(n) + QLatin1StringView(".xml"));
    return all;
}

} // namespace

ClaimedFiles::ClaimedFiles(Settings &settings, ActivityLog &log, OrderHandler &orders,
                           const ProgramFolders &folders, const Clock &clock, QString &huidigeOrderId,
                           PollerHooks hooks)
    : settings_(settings)
    , log_(log)
    , orders_(orders)
    , folders_(folders)
    , clock_(clock)
    , huidigeOrderId_(huidigeOrderId)
    , hooks_(std::move(hooks))
    , backup_(folders.incomingBackups(), clock)
    , store_(folders.progress()) {}

QString ClaimedFiles::outbox() const {
    const QString folder = settings_.text(Setting::xRVXUitgaand);
    return folder.isEmpty() ? QDir::rootPath() : folder;
}

void ClaimedFiles::resumeAll() {
    QStringList unreadable;
    QList<ProgressRecord> records = store_.loadAll(&unreadable);
    for (const QString &name : unreadable)
        hooks_.once(QLatin1StringView("progress:") + name,
                    QStringLiteral("Voortgangsbestand %1 is onleesbaar; controleer de inkomende map op "
                                   "bestanden die op .rvxclaim eindigen")
                        .arg(QDir::toNativeSeparators(joinPath(folders_.progress(), name))));
    for (ProgressRecord &r : records) {
        // No claimed file: the claim was cut off before the rename, or the file was finished and let go.
        if (!QFileInfo::exists(r.claimedPath)) {
            store_.remove(r);
            continue;
        }
        if (!announced_.contains(r.token)) {
            announced_.insert(r.token);
            // An answer staged after the post is as good as sent: it goes out under its recorded name. One
            // staged before the post counts only if the ride is stored, which the look-up will tell.
            if (r.answerNames.isEmpty() || r.temporaryKey.isEmpty())
                announceResume(r, r.finished + (r.answerNames.isEmpty() ? 0 : 1));
            else
                unresolved_.insert(r.token);
        }
        try {
            process(r);
        } catch (const std::exception &e) {
            log_.append(QLatin1StringView(" - ERR: ") + messageOf(e));
        }
    }
}

void ClaimedFiles::announceResume(const ProgressRecord &r, int answered) {
    log_.append(QStringLiteral(" - Onderbroken bestand %1 wordt hervat; %2 order(s) waren al afgehandeld")
                    .arg(r.inboxPath)
                    .arg(answered));
}

void ClaimedFiles::take(const QString &inboxPath, const QString &name) {
    ProgressRecord r;
    r.token = newToken(clock_);
    r.inboxPath = inboxPath;
    r.fileName = name;
    r.claimedPath = inboxPath + QLatin1Char('.') + r.token + QLatin1StringView(".rvxclaim");
    const QString key = QLatin1StringView("claim:") + inboxPath;
    try {
        store_.save(r);
    } catch (const RvxError &e) {
        hooks_.once(key, e.message() + QLatin1StringView("; het bestand blijft in de inkomende map"));
        return;
    }
    crashPoint(QLatin1StringView("after-progress"));
    if (std::rename(QFile::encodeName(inboxPath).constData(), QFile::encodeName(r.claimedPath).constData()) !=
        0) {
        const int error = errno;
        store_.remove(r);
        if (error != ENOENT) // ENOENT: another bridge was first
            hooks_.once(key, QStringLiteral("Kan bestand %1 niet in behandeling nemen: %2; het blijft in de "
                                            "inkomende map")
                                 .arg(inboxPath, systemErrorText(error)));
        return;
    }
    hooks_.clear(key);
    announced_.insert(r.token);
    process(r);
}

void ClaimedFiles::process(ProgressRecord &r) {
    QFile file(r.claimedPath);
    if (!file.open(QIODevice::ReadOnly))
        throw RvxError(QStringLiteral("Kan bestand %1 niet openen: %2")
                           .arg(r.claimedPath, systemErrorText(file.errorString())));
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw RvxError(QStringLiteral("Kan bestand %1 niet lezen: %2")
                           .arg(r.claimedPath, systemErrorText(file.errorString())));
    const QFileDevice::Permissions permissions = file.permissions();
    file.close();

    if (settings_.flag(Setting::RVXBackup)) {
        const QString key = QLatin1StringView("backup:") + r.inboxPath;
        try {
            backup_.store(r.fileName, content, permissions);
        } catch (const RvxError &e) {
            hooks_.once(key, e.message() + QLatin1StringView("; het bestand blijft in de inkomende map"));
            giveBack(r);
            return;
        }
        hooks_.clear(key);
    }

    QString text = decodeText(content);
    content.clear();
    text = orderfiletext::uniformLineBreaks(std::move(text));
    const QString key = QLatin1StringView("wait:") + r.token;
    try {
        processText(r, std::move(text));
    } catch (const RecordWaits &waits) {
        hooks_.once(key, waits.message());
        return;
    }
    hooks_.clear(key);
    letGo(r);
}

void ClaimedFiles::processText(ProgressRecord &r, QString text) {
    if (!text.contains(envelope)) {
        log_.append(QLatin1StringView(" - XML: Ongeldig pakket ontvangen - ") + r.inboxPath);
        return;
    }
    const auto reportUnfinished = [this, &r](QStringView) {
        log_.append(QLatin1StringView(" - XML: Ongeldig pakket record ontvangen - ") + r.inboxPath);
    };
    int index = 0;
    const auto outcome = recordcutter::cut(
        std::move(text),
        [&](QString record) {
            handleRecord(r, index++, std::move(record));
            if (hooks_.recordDone)
                hooks_.recordDone();
        },
        reportUnfinished);
    if (outcome == recordcutter::Outcome::UnfinishedRecord)
        reportUnfinished({});
}

// The record goes over in one piece, its CR LF line breaks inside: its text (each element followed by
// CR LF) is the same as that of its lines, and it is all the booking reads. A list of its lines would
// cost far more than the file itself for a huge record of short lines (24 bytes for every empty line).
void ClaimedFiles::handleRecord(ProgressRecord &r, int index, QString record) {
    if (index < r.finished)
        return;
    huidigeOrderId_.clear();
    // With a key beside it, the answer was staged before the post, and counts only if the ride is stored.
    if (!r.answerNames.isEmpty() && r.temporaryKey.isEmpty()) {
        publishAnswer(r, index);
        return;
    }
    bool accepted = false;
    const QString key = r.token + QLatin1Char(':') + QString::number(index);
    try {
        accepted = book(r, index, QStringList{std::move(record)});
    } catch (const RecordWaits &waits) {
        // A record that cannot be booked for this long is refused, so that nothing blocks the bridge.
        const QDateTime since = waitingSince_.value(key, clock_.now());
        waitingSince_.insert(key, since);
        if (since.secsTo(clock_.now()) < maxWaitSeconds)
            throw;
        log_.append(QStringLiteral(" - ERR: %1; na %2 minuten wachten wordt de order geweigerd")
                        .arg(waits.message())
                        .arg(maxWaitSeconds / 60));
    }
    waitingSince_.remove(key);
    if (accepted && !r.answerNames.isEmpty() && !r.temporaryKey.isEmpty()) {
        // Its answer was staged and recorded before the post: the ride is stored, so it may go out.
        publishAnswer(r, index);
        return;
    }
    answer(r, index, huidigeOrderId_, accepted ? QStringLiteral("1") : QStringLiteral("2"));
}

// Books the record, unless an interrupted booking already stored its ride.
bool ClaimedFiles::book(ProgressRecord &r, int index, const QStringList &lines) {
    if (!r.temporaryKey.isEmpty()) {
        bool stored = false;
        try {
            stored = orders_.finishStored(lines, r.temporaryKey, huidigeOrderId_) !=
                     OrderHandler::StoredRide::NotStored;
        } catch (const RvxError &e) {
            throw RecordWaits(e.message());
        }
        if (unresolved_.remove(r.token))
            announceResume(r, r.finished + (stored ? 1 : 0));
        if (stored)
            return true;
        huidigeOrderId_.clear();
    }
    // An answer staged before a post that never happened is not this booking's.
    r.answerNames.clear();
    r.answerFolder.clear();
    return orders_.VerwerkRit(lines, huidigeOrderId_, [this, &r, index](const QString &temporaryKey) {
        // The acceptance is staged before the post and recorded with the key, in the one progress write
        // the post needs anyway: once the ride is stored, the answer only has to be published, with no
        // second wait for the disk. This also finds an answer that could never be named or written
        // before the ride is stored.
        const QStringList names = orders_.acknowledgementNames(huidigeOrderId_, QStringLiteral("1"));
        if (!names.isEmpty())
            stage(r, index, orders_.acknowledgement(huidigeOrderId_, QStringLiteral("1")), names);
        r.temporaryKey = temporaryKey;
        save(r);
        crashPoint(QLatin1StringView("after-progress"));
    });
}

void ClaimedFiles::stage(ProgressRecord &r, int index, const QByteArray &bytes, const QStringList &names) {
    const QString folder = outbox();
    // The answer and its backup copy are synced together: one wait for the disk instead of two. Nothing
    // refers to the staged names until the progress record says so.
    try {
        FileBatch staged;
        staged.add(r.stagedAnswerPath(folder, index), bytes);
        if (settings_.flag(Setting::RVXBackup))
            staged.add(r.stagedAnswerPath(folders_.outgoingBackups(), index), bytes);
        else // a copy staged while backups were on, before a post that never happened, is not this answer's
            QFile::remove(r.stagedAnswerPath(folders_.outgoingBackups(), index));
        staged.commit();
    } catch (const RvxError &e) {
        throw RecordWaits(e.message());
    }
    // Published in the outbox of this moment, even if the setting changes before that.
    r.answerFolder = folder;
    r.answerNames = names;
}

void ClaimedFiles::answer(ProgressRecord &r, int index, const QString &orderId, const QString &code) {
    QString answeredId = orderId;
    QStringList names;
    try {
        names = orders_.acknowledgementNames(answeredId, code);
    } catch (const RvxError &) {
        // The booking has said why; the refusal goes out as refusals without an identifier do.
        answeredId.clear();
        names = orders_.acknowledgementNames(answeredId, code);
    }
    if (names.isEmpty())
        throw RecordWaits(
            QStringLiteral("Er is nog geen boeking aangesloten; de orders van %1 wachten").arg(r.inboxPath));
    stage(r, index, orders_.acknowledgement(answeredId, code), names);
    r.temporaryKey.clear();
    save(r);
    crashPoint(QLatin1StringView("after-progress"));
    publishAnswer(r, index);
}

void ClaimedFiles::publishAnswer(ProgressRecord &r, int index) {
    try {
        if (!freename::publish(r.stagedAnswerPath(r.answerFolder, index), r.answerFolder, r.answerNames))
            throw RecordWaits(QStringLiteral("Elke naam voor bevestiging %1 is bezet in de uitgaande map %2; "
                                             "de orders van %3 wachten tot RVX bestanden heeft opgehaald")
                                  .arg(r.answerNames.constFirst(), r.answerFolder, r.inboxPath));
        crashPoint(QLatin1StringView("after-ack"));
        const QString backups = folders_.outgoingBackups();
        const QString stagedBackup = r.stagedAnswerPath(backups, index);
        if (QFileInfo::exists(stagedBackup)) {
            if (!freename::publish(stagedBackup, backups, r.answerNames))
                freename::publish(stagedBackup, backups, counterNames(r.answerNames.constFirst()));
            crashPoint(QLatin1StringView("after-backup"));
        }
    } catch (const RvxError &e) {
        throw RecordWaits(e.message());
    }
    r.finished = index + 1;
    r.answerNames.clear();
    r.answerFolder.clear();
    r.temporaryKey.clear();
}

// A file nothing was done with goes back under its own name, as if it had never been claimed; when a new
// file of that name has arrived meanwhile, it stays claimed and is tried again at the next scan.
void ClaimedFiles::giveBack(const ProgressRecord &r) {
    if (r.finished != 0 || !r.temporaryKey.isEmpty() || !r.answerNames.isEmpty())
        return;
    try {
        if (freename::publish(r.claimedPath, QFileInfo(r.inboxPath).path(), {r.fileName}))
            store_.remove(r);
    } catch (const RvxError &) {
        // It stays claimed; the backup is tried again at the next scan.
    }
}

void ClaimedFiles::letGo(const ProgressRecord &r) {
    QFile claimed(r.claimedPath);
    if (!claimed.remove())
        log_.append(
            QStringLiteral(" - ERR: Kan bestand %1 niet verwijderen (%2); het is verwerkt en wordt niet "
                           "opnieuw verwerkt")
                .arg(r.claimedPath, systemErrorText(claimed.errorString())));
    store_.remove(r);
}

void ClaimedFiles::save(const ProgressRecord &r) {
    try {
        store_.save(r);
    } catch (const RvxError &e) {
        throw RecordWaits(e.message());
    }
}
