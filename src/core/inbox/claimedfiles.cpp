#include "core/inbox/claimedfiles.h"

#include "core/inbox/freename.h"
#include "core/inbox/orderfiletext.h"
#include "core/inbox/recordcutter.h"
#include "core/log/activitylog.h"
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
#include <exception>
#include <numeric>
#include <system_error>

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

QString waitKey(const QString &token) {
    return QLatin1StringView("wait:") + token;
}

// Runs the work on a thread of its own; where no thread can be had, here and now.
std::future<void> inBackground(std::function<void()> work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        std::promise<void> done;
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        return done.get_future();
    }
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
    , journal_(folders.progress())
    , staged_(std::make_unique<FileBatch>()) {}

QString ClaimedFiles::outbox() const {
    const QString folder = settings_.text(Setting::xRVXUitgaand);
    return folder.isEmpty() ? QDir::rootPath() : folder;
}

void ClaimedFiles::loadJournal() {
    loaded_ = true;
    QStringList unreadable;
    QList<ProgressRecord> records;
    try {
        records = journal_.load(&unreadable);
    } catch (const RvxError &e) {
        log_.append(QLatin1StringView(" - ERR: ") + e.message());
    }
    for (const QString &where : unreadable)
        hooks_.once(QLatin1StringView("progress:") + where,
                    QStringLiteral("Voortgangsbestand %1 is onleesbaar; controleer de inkomende map op "
                                   "bestanden die op .rvxclaim eindigen")
                        .arg(QDir::toNativeSeparators(joinPath(folders_.progress(), where))));
    for (const ProgressRecord &r : std::as_const(records)) {
        open_.insert(r.token, r);
        // Whether the stopped run handed these keys to the booking is unknown: each is looked up.
        QSet<int> &inUse = keysInUse_[r.token];
        for (auto it = r.keys.cbegin(); it != r.keys.cend(); ++it)
            inUse.insert(it.key());
    }
}

void ClaimedFiles::resumeAll() {
    if (!loaded_)
        loadJournal();
    const QStringList tokens = open_.keys();
    for (const QString &token : tokens) {
        auto it = open_.find(token);
        if (it == open_.end())
            continue;
        ProgressRecord &r = it.value();
        // No claimed file: the claim was cut off before the rename, or the file was finished and let go.
        if (!QFileInfo::exists(r.claimedPath)) {
            forget(r);
            continue;
        }
        if (!announced_.contains(r.token)) {
            announced_.insert(r.token);
            announceResume(r);
        }
        if (hooks_.beforeFile)
            hooks_.beforeFile();
        try {
            processClaimed(r);
        } catch (const std::exception &e) {
            log_.append(QLatin1StringView(" - ERR: ") + messageOf(e));
        }
    }
}

// Answers on record count as given: they only wait to be published.
void ClaimedFiles::announceResume(const ProgressRecord &r) {
    log_.append(QStringLiteral(" - Onderbroken bestand %1 wordt hervat; %2 order(s) waren al afgehandeld")
                    .arg(r.inboxPath)
                    .arg(r.finished + r.answers.size()));
}

void ClaimedFiles::take(const QList<InboxFile> &files) {
    if (!loaded_)
        loadJournal();
    QList<ProgressRecord> claims;
    QList<int> firstRides; // per file, the rides whose keys go to disk with the claim
    for (const InboxFile &file : files) {
        ProgressRecord r;
        r.token = newToken(clock_);
        r.inboxPath = file.path;
        r.fileName = file.name;
        r.claimedPath = file.path + QLatin1Char('.') + r.token + QLatin1StringView(".rvxclaim");
        claims.append(r);
        firstRides.append(qBound(1, file.expectedRecords, batchSize));
    }
    // The keys of the first rides go to disk with the claims, so that most files need no other write
    // before their rides are stored. Keys that cannot be had now are put on record when they are needed.
    QStringList keys;
    try {
        keys = orders_.newTemporaryKeys(std::accumulate(firstRides.cbegin(), firstRides.cend(), 0));
    } catch (const RvxError &) {
    }
    for (qsizetype i = 0; i < claims.size(); ++i) {
        for (int index = 0; index < firstRides[i] && !keys.isEmpty(); ++index)
            claims[i].keys.insert(index, keys.takeFirst());
    }
    QList<const ProgressRecord *> states;
    for (const ProgressRecord &r : std::as_const(claims))
        states.append(&r);
    try {
        journal_.write(states, ProgressJournal::Durability::Synced);
    } catch (const RvxError &e) {
        for (const InboxFile &file : files)
            hooks_.once(QLatin1StringView("claim:") + file.path,
                        e.message() + QLatin1StringView("; het bestand blijft in de inkomende map"));
        for (const ProgressRecord &r : std::as_const(claims))
            journal_.finish(r);
        return;
    }
    crashPoint(QLatin1StringView("after-progress"));

    QStringList taken;
    for (qsizetype i = 0; i < claims.size(); ++i) {
        const ProgressRecord &r = claims[i];
        const QString key = QLatin1StringView("claim:") + r.inboxPath;
        // A name that is not UTF-8 is found by its bytes; its claim and everything after it have a name
        // in text.
        const QByteArray inboxFile =
            files[i].nativePath.isEmpty() ? QFile::encodeName(r.inboxPath) : files[i].nativePath;
        if (std::rename(inboxFile.constData(), QFile::encodeName(r.claimedPath).constData()) != 0) {
            const int error = errno;
            journal_.finish(r);
            if (error != ENOENT) // ENOENT: another bridge was first
                hooks_.once(key, QStringLiteral("Kan bestand %1 niet in behandeling nemen: %2; het blijft in "
                                                "de inkomende map")
                                     .arg(r.inboxPath, systemErrorText(error)));
            continue;
        }
        hooks_.clear(key);
        announced_.insert(r.token);
        open_.insert(r.token, r);
        taken.append(r.token);
    }
    // The renames survive a power cut only once the inbox folder is on disk. A share may not offer that;
    // there the server decides, and the claims stand all the same.
    if (!taken.isEmpty())
        syncFolder(QFileInfo(claims.constFirst().inboxPath).path());
    for (const QString &token : std::as_const(taken)) {
        if (hooks_.beforeFile)
            hooks_.beforeFile();
        try {
            processClaimed(open_[token]);
        } catch (const std::exception &e) {
            log_.append(QLatin1StringView(" - ERR: ") + messageOf(e));
        }
    }
}

void ClaimedFiles::processClaimed(ProgressRecord &r) {
    blocked_.remove(r.token);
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
            backup_.store(r.fileName, r.claimedPath, content, permissions, *staged_);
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
    try {
        processText(r, std::move(text));
    } catch (const RecordWaits &waits) {
        hooks_.once(waitKey(r.token), waits.message());
        return;
    }
    hooks_.clear(waitKey(r.token));
    completed_.append(r.token);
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
    // An answer of this file could not go out: the records after it wait, so that answers go out in order.
    if (const auto blocked = blocked_.constFind(r.token); blocked != blocked_.cend())
        throw RecordWaits(blocked.value());
    if (const auto answer = r.answers.constFind(index); answer != r.answers.cend()) {
        pending_.append({r.token, index, answer.value(), true});
        flushIfDue();
        return;
    }
    huidigeOrderId_.clear();
    acceptanceNames_ = {};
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
    stageAnswer(r, index, huidigeOrderId_, accepted ? QStringLiteral("1") : QStringLiteral("2"));
    flushIfDue();
}

// Books the record, unless an interrupted booking already stored its ride.
bool ClaimedFiles::book(ProgressRecord &r, int index, const QStringList &lines) {
    QSet<int> &inUse = keysInUse_[r.token];
    if (inUse.contains(index)) {
        bool stored = false;
        try {
            stored = orders_.finishStored(lines, r.keys.value(index), huidigeOrderId_) !=
                     OrderHandler::StoredRide::NotStored;
        } catch (const RvxError &e) {
            throw RecordWaits(e.message());
        }
        if (stored)
            return true;
        // Never stored: the key is dropped, and the booking gets a fresh one.
        huidigeOrderId_.clear();
        inUse.remove(index);
        r.keys.remove(index);
    }
    return orders_.VerwerkRit(lines, huidigeOrderId_, [this, &r, index] {
        // An answer that could never be named is known before the ride is stored; the names serve the
        // acceptance staged right after it.
        acceptanceNames_ = {huidigeOrderId_,
                            orders_.acknowledgementNames(huidigeOrderId_, QStringLiteral("1"))};
        return keyFor(r, index);
    });
}

QString ClaimedFiles::keyFor(ProgressRecord &r, int index) {
    if (!r.keys.contains(index)) {
        ProgressRecord reserved = r;
        int next = index;
        for (const QString &key : orders_.newTemporaryKeys(batchSize)) {
            while (reserved.keys.contains(next))
                ++next;
            reserved.keys.insert(next++, key);
        }
        if (!reserved.keys.contains(index))
            throw RvxError(QStringLiteral("De boeking gaf geen tijdelijke sleutel voor de rit"));
        save(reserved);
        r = std::move(reserved);
        crashPoint(QLatin1StringView("after-progress"));
    }
    keysInUse_[r.token].insert(index);
    return r.keys.value(index);
}

void ClaimedFiles::stageAnswer(ProgressRecord &r, int index, const QString &orderId, const QString &code) {
    QString answeredId = orderId;
    const auto [namedId, namesAsked] = std::exchange(acceptanceNames_, {});
    QStringList names = code == QLatin1StringView("1") && namedId == orderId ? namesAsked : QStringList();
    try {
        if (names.isEmpty())
            names = orders_.acknowledgementNames(answeredId, code);
    } catch (const RvxError &) {
        // The booking has said why; the refusal goes out as refusals without an identifier do.
        answeredId.clear();
        names = orders_.acknowledgementNames(answeredId, code);
    }
    if (names.isEmpty())
        throw RecordWaits(
            QStringLiteral("Er is nog geen boeking aangesloten; de orders van %1 wachten").arg(r.inboxPath));
    const QString folder = outbox();
    if (!freename::anyFree(folder, names))
        throw RecordWaits(QStringLiteral("Elke naam voor bevestiging %1 is bezet in de uitgaande map %2; "
                                         "de orders van %3 wachten tot RVX bestanden heeft opgehaald")
                              .arg(names.constFirst(), folder, r.inboxPath));
    const QByteArray bytes = orders_.acknowledgement(answeredId, code);
    const QString stagedBackup = r.stagedAnswerPath(folders_.outgoingBackups(), index);
    try {
        FileBatch answer; // removed again unless the whole answer could be staged
        answer.add(r.stagedAnswerPath(folder, index), bytes);
        if (settings_.flag(Setting::RVXBackup))
            answer.add(stagedBackup, bytes);
        else // a copy staged by a try that was cut off while backups were on is not this answer's
            QFile::remove(stagedBackup);
        staged_->absorb(answer);
    } catch (const RvxError &e) {
        throw RecordWaits(e.message());
    }
    // Published in the outbox of this moment, even if the setting changes before that.
    pending_.append({r.token, index, {names, folder}, false});
}

void ClaimedFiles::flushIfDue() {
    if (pending_.size() == 1)
        oldestPending_.start();
    if (pending_.size() >= batchSize || oldestPending_.elapsed() >= maxBatchAgeMs)
        flush();
}

void ClaimedFiles::flush() {
    finishBatch();
    if (pending_.isEmpty() && completed_.isEmpty() && staged_->isEmpty())
        return;
    Batch batch;
    batch.answers = std::exchange(pending_, {});
    batch.completed = std::exchange(completed_, {});
    batch.files = std::exchange(staged_, std::make_unique<FileBatch>());
    batch.durable = inBackground([files = batch.files.get()] { files->commit(); });
    onItsWay_ = std::move(batch);
}

void ClaimedFiles::drain() {
    flush();
    finishBatch();
}

void ClaimedFiles::finishBatch() {
    if (!onItsWay_)
        return;
    Batch batch = std::move(*onItsWay_);
    onItsWay_.reset();
    const QList<PendingAnswer> &answers = batch.answers;
    // Synced answers go on record together; the records are changed only once that is done. Answers of
    // a file whose earlier answer could not go out are left to the next try, so that they go out in order.
    QMap<QString, ProgressRecord> recorded;
    for (const PendingAnswer &a : answers) {
        if (a.recorded || blocked_.contains(a.token) || !open_.contains(a.token))
            continue;
        auto r = recorded.find(a.token);
        if (r == recorded.end())
            r = recorded.insert(a.token, open_.value(a.token));
        r->answers.insert(a.index, a.answer);
        r->keys.remove(a.index);
    }
    try {
        batch.durable.get();
        if (!recorded.isEmpty()) {
            QList<const ProgressRecord *> states;
            for (const ProgressRecord &r : std::as_const(recorded))
                states.append(&r);
            journal_.write(states, ProgressJournal::Durability::Synced);
            crashPoint(QLatin1StringView("after-progress"));
        }
    } catch (const RvxError &e) {
        batch.files->discard();
        // The rides are stored; their answers are made again at the next try, and nothing after them
        // goes out before.
        for (const PendingAnswer &a : answers) {
            blocked_.insert(a.token, e.message());
            hooks_.once(waitKey(a.token), e.message());
        }
        return;
    }
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
        open_[it.key()] = it.value();
    for (const PendingAnswer &a : answers) {
        if (!a.recorded && recorded.contains(a.token))
            keysInUse_[a.token].remove(a.index);
    }

    QSet<QString> published;
    FileBatch publishedNames;
    for (const PendingAnswer &a : answers) {
        if (blocked_.contains(a.token) || !open_.contains(a.token))
            continue;
        ProgressRecord &r = open_[a.token];
        if (!r.answers.contains(a.index))
            continue;
        if (publishAnswer(r, a.index, a.answer)) {
            published.insert(a.token);
            publishedNames.addFolder(a.answer.folder);
        }
    }
    try {
        publishedNames.commit();
    } catch (const RvxError &e) {
        log_.append(QLatin1StringView(" - ERR: ") + e.message());
    }
    QList<const ProgressRecord *> progressed;
    for (const QString &token : std::as_const(published)) {
        if (!batch.completed.contains(token) || blocked_.contains(token))
            progressed.append(&open_[token]);
    }
    if (!progressed.isEmpty()) {
        try {
            // Not waited for: a stop before it reaches the disk only means publishing an answer again,
            // which finds it published.
            journal_.write(progressed, ProgressJournal::Durability::Lazy);
        } catch (const RvxError &) {
        }
    }
    for (const QString &token : std::as_const(batch.completed)) {
        if (!blocked_.contains(token) && open_.contains(token))
            letGo(open_[token]);
    }
}

bool ClaimedFiles::publishAnswer(ProgressRecord &r, int index, const StagedAnswer &answer) {
    try {
        if (!freename::publish(r.stagedAnswerPath(answer.folder, index), answer.folder, answer.names))
            throw RvxError(QStringLiteral("Elke naam voor bevestiging %1 is bezet in de uitgaande map %2; "
                                          "de orders van %3 wachten tot RVX bestanden heeft opgehaald")
                               .arg(answer.names.constFirst(), answer.folder, r.inboxPath));
        crashPoint(QLatin1StringView("after-ack"));
        const QString backups = folders_.outgoingBackups();
        const QString stagedBackup = r.stagedAnswerPath(backups, index);
        if (QFileInfo::exists(stagedBackup)) {
            if (!freename::publish(stagedBackup, backups, answer.names))
                freename::publish(stagedBackup, backups, counterNames(answer.names.constFirst()));
            crashPoint(QLatin1StringView("after-backup"));
        }
    } catch (const RvxError &e) {
        blocked_.insert(r.token, e.message());
        hooks_.once(waitKey(r.token), e.message());
        return false;
    }
    r.answers.remove(index);
    r.keys.remove(index);
    r.finished = index + 1;
    return true;
}

// A file nothing was done with goes back under its own name, as if it had never been claimed; when a new
// file of that name has arrived meanwhile, it stays claimed and is tried again at the next scan.
void ClaimedFiles::giveBack(const ProgressRecord &r) {
    if (r.finished != 0 || !keysInUse_.value(r.token).isEmpty() || !r.answers.isEmpty())
        return;
    try {
        if (freename::publish(r.claimedPath, QFileInfo(r.inboxPath).path(), {r.fileName}))
            forget(r);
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
    forget(r);
}

void ClaimedFiles::forget(const ProgressRecord &r) {
    const QString token = r.token;
    journal_.finish(r);
    keysInUse_.remove(token);
    blocked_.remove(token);
    announced_.remove(token);
    open_.remove(token); // r may be the record in open_: nothing of it is used after this
}

void ClaimedFiles::save(const ProgressRecord &r) {
    try {
        journal_.write({&r}, ProgressJournal::Durability::Synced);
    } catch (const RvxError &e) {
        throw RecordWaits(e.message());
    }
}
