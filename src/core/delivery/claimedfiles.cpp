#include "core/delivery/claimedfiles.h"

#include "core/delivery/claimtakeover.h"

#include "core/inbox/orderfiletext.h"
#include "core/inbox/recordcutter.h"
#include "core/log/activitylog.h"
#include "core/platform/checkedinboxfile.h"
#include "core/platform/clock.h"
#include "core/platform/freename.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"
#include "core/platform/testhooks.h"
#include "core/platform/textdecoding.h"
#include "core/platform/timestamps.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <numeric>

namespace {

// "exchanges version=" + '"' + "3.0" + '"'
constexpr QStringView envelope = u"exchanges version=\"3.0\"";

const QString accepted = QStringLiteral("1");
const QString refused = QStringLiteral("2");

// Ends the processing of a file between two records when the bridge is to stop; its claim stays open.
struct StopBetweenRecords {};

QString allNamesTaken(const StagedAnswer &answer, const QString &inboxPath) {
    return QStringLiteral("Elke naam voor bevestiging %1 is bezet in de uitgaande map %2; de orders van %3 "
                          "wachten tot RVX bestanden heeft opgehaald")
        .arg(answer.names.constFirst(), answer.folder, inboxPath);
}

} // namespace

// Sorts in claim order and differs between bridges that claim in the same millisecond.
QString ClaimedFiles::newToken(const Clock &clock) {
    return timestamps::compact(clock.now(), true) + QLatin1Char('-') +
           QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

QString ClaimedFiles::waitKey(const QString &token) {
    return QLatin1StringView("wait:") + token;
}

ClaimedFiles::ClaimedFiles(Settings &settings, ActivityLog &log, BookingPort &booking,
                           const AnswerForm &answerForm, const ProgramFolders &folders, const Clock &clock,
                           PollerHooks hooks)
    : settings_(settings)
    , log_(log)
    , booking_(booking)
    , answerForm_(answerForm)
    , folders_(folders)
    , clock_(clock)
    , hooks_(std::move(hooks))
    , backup_(folders.incomingBackups(), clock)
    , journal_(folders.progress())
    , keys_(booking, journal_)
    , answers_(folders.outgoingBackups())
    , waiting_(clock) {
    booking_.setClaimCheck([this] {
        if (claimBeingBooked_)
            checkClaim(*claimBeingBooked_);
    });
    booking_.groupRides();
}

bool ClaimedFiles::stopRequested() const {
    return hooks_.stopRequested && hooks_.stopRequested();
}

QString ClaimedFiles::inbox() const {
    const QString folder = settings_.text(Setting::xRVXInkomend);
    return folder.isEmpty() ? QDir::rootPath() : folder;
}

QString ClaimedFiles::outbox() const {
    const QString folder = settings_.text(Setting::xRVXUitgaand);
    return folder.isEmpty() ? QDir::rootPath() : folder;
}

void ClaimedFiles::take(const QList<InboxFile> &files) {
    if (!loaded_)
        loadJournal();
    const QList<ProgressRecord> claims = recordClaims(files);
    if (claims.isEmpty())
        return;
    crashPoint(QLatin1StringView("after-progress"));
    const QStringList taken = renameClaimed(claims, files);
    // The renames survive a power cut only once the inbox folder is on disk. A share may not offer that;
    // there the server decides, and the claims stand all the same.
    if (!taken.isEmpty())
        syncFolder(QFileInfo(claims.constFirst().inboxPath).path());
    processEach(taken);
}

QList<ProgressRecord> ClaimedFiles::recordClaims(const QList<InboxFile> &files) {
    QList<ProgressRecord> claims;
    QList<int> firstRides; // per file, the rides whose keys go to disk with the claim
    for (const InboxFile &file : files) {
        ProgressRecord r;
        r.token = newToken(clock_);
        r.inboxPath = file.path;
        r.fileName = file.name;
        r.identity = file.identity;
        r.claimedPath = file.path + QLatin1Char('.') + r.token + QLatin1StringView(".rvxclaim");
        claims.append(r);
        firstRides.append(qBound(1, file.expectedRecords, batchSize));
    }
    // The keys of the first rides go to disk with the claims, so that most files need no other write
    // before their rides are stored.
    QStringList keys = keys_.forNewClaims(std::accumulate(firstRides.cbegin(), firstRides.cend(), 0));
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
        return {};
    }
    return claims;
}

QStringList ClaimedFiles::renameClaimed(const QList<ProgressRecord> &claims, const QList<InboxFile> &files) {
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
        ++claimChanges_;
        taken.append(r.token);
    }
    return taken;
}

void ClaimedFiles::processEach(const QStringList &tokens) {
    for (const QString &token : tokens) {
        if (const auto it = open_.find(token); it != open_.end())
            processOne(it.value());
    }
}

void ClaimedFiles::processOne(ProgressRecord &r) {
    if (hooks_.beforeFile)
        hooks_.beforeFile();
    if (stopRequested())
        return;
    if (rideGroupDue())
        commitRides();
    if (!r.ownerJournal.isEmpty() && !adopt(r))
        return;
    // A bridge paused within a scan may wake to find the files it claimed in that scan taken over.
    if (!claimtakeover::stands(r)) {
        lose(r);
        return;
    }
    try {
        processClaimed(r);
    } catch (const StopBetweenRecords &) {
        // Finished at the next start, from the progress on record.
    } catch (const ClaimLost &) {
        commitRides();
        lose(r);
    } catch (const std::exception &e) {
        log_.append(QLatin1StringView(" - ERR: ") + messageOf(e));
        commitRides();
    }
}

void ClaimedFiles::processClaimed(ProgressRecord &r) {
    blocked_.remove(r.token);
    // Opened once, and only what was checked before the claim is read: the inbox's writer can rename and
    // replace files there, the claimed one too.
    const CheckedInboxFile file(r.claimedPath, settings_.fileOnly().inboxFileLimit);
    const QString key = QLatin1StringView("claimed:") + r.token;
    const FileIdentity opened{quint64(file.status().st_dev), quint64(file.status().st_ino)};
    if (file.verdict() == CheckedInboxFile::Verdict::NotARegularFile ||
        (r.identity.known() && opened != r.identity)) {
        hooks_.once(key,
                    QStringLiteral("Onder de naam van het geclaimde bestand %1 staat nu %2, niet het "
                                   "bestand dat werd geclaimd; het wordt niet gelezen en de orders ervan "
                                   "wachten")
                        .arg(r.claimedPath, file.verdict() == CheckedInboxFile::Verdict::NotARegularFile
                                                ? file.kind()
                                                : QStringLiteral("een ander bestand")));
        return;
    }
    if (file.verdict() == CheckedInboxFile::Verdict::TooLarge) {
        hooks_.once(key, file.tooLargeText());
        return;
    }
    hooks_.clear(key);
    QByteArray content = file.readAll();

    if (settings_.flag(Setting::RVXBackup)) {
        const QString backupKey = QLatin1StringView("backup:") + r.inboxPath;
        try {
            backup_.store(r.fileName, file, content, answers_.staging());
        } catch (const RvxError &e) {
            hooks_.once(backupKey,
                        e.message() + QLatin1StringView("; het bestand blijft in de inkomende map"));
            giveBack(r);
            return;
        }
        hooks_.clear(backupKey);
    }

    QString text = decodeText(content);
    content.clear();
    text = orderfiletext::uniformLineBreaks(std::move(text));
    try {
        processText(r, std::move(text));
    } catch (const ClaimLost &) {
        throw;
    } catch (const RecordWaits &waits) {
        hooks_.once(waitKey(r.token), waits.message());
        // What waits may be the rides booked before it, taken back: the delivery must know before
        // anything else is booked.
        commitRides();
        return;
    }
    hooks_.clear(waitKey(r.token));
    answers_.complete(r.token);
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

// The record goes over in one piece, its CR LF line breaks inside, and is handed on, never copied: the
// booking reads it in place and lets go of it before the ride is stored. A list of its lines would cost
// far more than the file itself for a huge record of short lines (24 bytes for every empty line).
void ClaimedFiles::handleRecord(ProgressRecord &r, int index, QString record) {
    if (index < r.finished)
        return;
    if (stopRequested())
        throw StopBetweenRecords();
    // An answer of this file could not go out: the records after it wait, so that answers go out in order.
    if (const auto blocked = blocked_.constFind(r.token); blocked != blocked_.cend())
        throw RecordWaits(blocked.value());
    if (const auto answer = r.answers.constFind(index); answer != r.answers.cend()) {
        answers_.add({r.token, index, answer.value(), true});
        flushIfDue();
        return;
    }
    QStringList acceptedNames;
    const Booked booked = decide(r, index, std::move(record), acceptedNames);
    currentOrderId_ = booked.orderId;
    // The claim was checked just before the ride was stored; lost since, the ride may have been stored
    // after the bridge that took the file over looked for it.
    if (!claimtakeover::stands(r)) {
        if (booked.accepted && keys_.mayBeInUse(r.token, index))
            warnOfSecondRide(r, booked.orderId);
        throw ClaimLost(r.inboxPath);
    }
    stageAnswer(r, index, booked, booked.accepted ? acceptedNames : QStringList());
    waiting_.done(WaitingRecords::keyOf(r.token, index));
    if (booked.accepted) {
        if (uncommitted_.isEmpty())
            oldestUncommitted_.start();
        uncommitted_.append({r.token, index});
    }
    if (rideGroupDue())
        commitRides();
    flushIfDue();
}

Booked ClaimedFiles::decide(ProgressRecord &r, int index, QString record, QStringList &acceptedNames) {
    const QString key = WaitingRecords::keyOf(r.token, index);
    // Refused at an earlier try, whose answer could not be staged then.
    if (const std::optional<QString> orderId = waiting_.refusal(key))
        return {false, *orderId};
    currentOrderId_.clear();
    try {
        return book(r, index, std::move(record), acceptedNames);
    } catch (const ClaimLost &) {
        throw;
    } catch (const RecordWaits &waits) {
        // A record whose ride may be stored waits as long as it takes: a stored ride is never refused.
        // Any other is refused once it has waited this long, so that nothing blocks the bridge.
        if (keys_.mayBeInUse(r.token, index) || !waiting_.waitedTooLong(key))
            throw;
        log_.append(QStringLiteral(" - ERR: %1; na %2 minuten wachten wordt de order geweigerd")
                        .arg(waits.message())
                        .arg(maxWaitSeconds / 60));
        waiting_.refuse(key, waits.orderId());
        return {false, waits.orderId()};
    }
}

Booked ClaimedFiles::book(ProgressRecord &r, int index, QString record, QStringList &acceptedNames) {
    claimBeingBooked_ = &r;
    const auto booked = qScopeGuard([this] { claimBeingBooked_ = nullptr; });
    if (keys_.mayBeInUse(r.token, index)) {
        StoredRide stored;
        try {
            stored = booking_.finishStored(record, r.keys.value(index));
        } catch (const RvxError &e) {
            throw RecordWaits(e.message());
        }
        if (stored.state != StoredRide::State::NotStored)
            return {true, stored.orderId};
        // Never stored: the key is dropped, and the booking gets a fresh one.
        keys_.drop(r, index);
    }
    std::optional<QString> checkedFor; // the order whose claim was checked just before its ride is stored
    try {
        return booking_.VerwerkRit(std::move(record), [&](const QString &orderId) {
            // An answer that could never be named is known before the ride is stored.
            acceptedNames = answerForm_.names(orderId, accepted);
            QString key = keys_.handOut(r, index);
            // After the key is on record: a bridge that takes the file over later reads it there.
            checkClaim(r);
            checkedFor = orderId;
            return key;
        });
    } catch (const ClaimLost &lost) {
        // Lost after the check, with the ride committed: it may have been stored after the other bridge
        // looked for it.
        if (checkedFor && lost.rideCommitted)
            warnOfSecondRide(r, *checkedFor);
        throw;
    }
}

void ClaimedFiles::stageAnswer(ProgressRecord &r, int index, const Booked &booked, QStringList names) {
    const QString code = booked.accepted ? accepted : refused;
    QString answeredId = booked.orderId;
    try {
        if (names.isEmpty())
            names = answerForm_.names(answeredId, code);
    } catch (const RvxError &) {
        // The booking has said why; the refusal goes out as refusals without an identifier do.
        answeredId.clear();
        names = answerForm_.names(answeredId, code);
    }
    if (names.isEmpty())
        throw RecordWaits(
            QStringLiteral("Er is nog geen boeking aangesloten; de orders van %1 wachten").arg(r.inboxPath));
    const StagedAnswer answer{names, outbox(), code};
    if (!freename::anyFree(answer.folder, names))
        throw RecordWaits(allNamesTaken(answer, r.inboxPath));
    try {
        answers_.stage(r, index, answer.folder, answerForm_.bytes(answeredId, code),
                       settings_.flag(Setting::RVXBackup));
    } catch (const RvxError &e) {
        throw RecordWaits(e.message());
    }
    // Published in the outbox of this moment, even if the setting changes before that.
    answers_.add({r.token, index, answer, false});
}

bool ClaimedFiles::rideGroupDue() const {
    constexpr int maxRideGroupMs = 50;
    return !uncommitted_.isEmpty() && oldestUncommitted_.elapsed() >= maxRideGroupMs;
}

void ClaimedFiles::commitRides() {
    const QList<UncommittedRide> rides = std::exchange(uncommitted_, {});
    try {
        booking_.commitRides();
    } catch (const RecordWaits &takenBack) {
        // Staged, never on record: the next try looks each key up, finds no ride and books it anew. The
        // file's later answers wait with it, so that its answers go out in order.
        for (const UncommittedRide &ride : rides) {
            const auto claim = open_.constFind(ride.token);
            if (claim == open_.cend())
                continue; // let go of already, its unrecorded answers with it
            answers_.withdraw(*claim, ride.index);
            hold(ride.token, takenBack.message());
        }
    }
    // A claim lost since its ride's journal row leaves no second ride here: rides commit in groups only
    // on an SQLite file, whose turn the group holds until its commit, and a bridge that took the file
    // over looks the ride up in its own turn, after that.
}

void ClaimedFiles::flushIfDue() {
    if (answers_.due())
        flush();
}

// The rides go first: no answer is made durable, or put on record, before its ride is committed.
void ClaimedFiles::flush() {
    commitRides();
    finishBatch();
    answers_.close();
}

void ClaimedFiles::drain() {
    flush();
    finishBatch();
}

void ClaimedFiles::finishBatch() {
    std::optional<AnswerOutbox::Batch> batch = answers_.takeDurable();
    if (!batch || !recordAnswers(*batch))
        return;
    publishAnswers(*batch);
    for (const QString &token : std::as_const(batch->completed)) {
        if (!blocked_.contains(token) && open_.contains(token))
            letGo(open_[token]);
    }
}

// Synced answers go on record together; the records are changed only once that is done. Answers of a
// file whose earlier answer could not go out are left to the next try, so that they go out in order.
bool ClaimedFiles::recordAnswers(AnswerOutbox::Batch &batch) {
    QMap<QString, ProgressRecord> recorded;
    for (const AnswerOutbox::Answer &a : std::as_const(batch.answers)) {
        if (a.recorded || blocked_.contains(a.token) || !open_.contains(a.token))
            continue;
        auto r = recorded.find(a.token);
        if (r == recorded.end())
            r = recorded.insert(a.token, open_.value(a.token));
        r->answers.insert(a.index, a.staged);
        r->keys.remove(a.index);
    }
    try {
        if (!batch.failure.isEmpty())
            throw RvxError(batch.failure);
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
        for (const AnswerOutbox::Answer &a : std::as_const(batch.answers))
            hold(a.token, e.message());
        return false;
    }
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
        open_[it.key()] = it.value();
    for (const AnswerOutbox::Answer &a : std::as_const(batch.answers)) {
        if (!a.recorded && recorded.contains(a.token))
            keys_.release(a.token, a.index);
    }
    return true;
}

void ClaimedFiles::publishAnswers(const AnswerOutbox::Batch &batch) {
    QSet<QString> published;
    FileBatch publishedNames;
    for (const AnswerOutbox::Answer &a : batch.answers) {
        if (blocked_.contains(a.token) || !open_.contains(a.token))
            continue;
        ProgressRecord &r = open_[a.token];
        if (!r.answers.contains(a.index))
            continue;
        // Taken over meanwhile: the answer is the other bridge's to publish now.
        if (!claimtakeover::stands(r)) {
            lose(r);
            continue;
        }
        if (publishAnswer(r, a.index, a.staged)) {
            published.insert(a.token);
            publishedNames.addFolder(a.staged.folder);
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
}

bool ClaimedFiles::publishAnswer(ProgressRecord &r, int index, const StagedAnswer &answer) {
    try {
        if (!answers_.publish(r, index, answer))
            throw RvxError(allNamesTaken(answer, r.inboxPath));
    } catch (const RvxError &e) {
        hold(r.token, e.message());
        return false;
    }
    r.answers.remove(index);
    r.keys.remove(index);
    r.finished = index + 1;
    if (hooks_.answered)
        hooks_.answered(answer.code);
    return true;
}

void ClaimedFiles::hold(const QString &token, const QString &why) {
    blocked_.insert(token, why);
    hooks_.once(waitKey(token), why);
}

// A file nothing was done with goes back under its own name, as if it had never been claimed; when a new
// file of that name has arrived meanwhile, it stays claimed and is tried again at the next scan.
void ClaimedFiles::giveBack(const ProgressRecord &r) {
    if (r.finished != 0 || keys_.anyMayBeInUse(r.token) || !r.answers.isEmpty())
        return;
    try {
        if (freename::publish(r.claimedPath, QFileInfo(r.inboxPath).path(), {r.fileName}))
            forget(r);
    } catch (const RvxError &) {
        // It stays claimed; the backup is tried again at the next scan.
    }
}

void ClaimedFiles::letGo(const ProgressRecord &r) {
    // What a silent owner staged while this bridge finished its file is never published.
    claimtakeover::removeEarlierAnswers(r, {outbox()});
    QFile claimed(r.claimedPath);
    if (!claimtakeover::stands(r)) { // taken over after its last answer went out: the taker finds them out
        lose(r);
        return;
    }
    if (!claimed.remove())
        log_.append(
            QStringLiteral(" - ERR: Kan bestand %1 niet verwijderen (%2); het is verwerkt en wordt niet "
                           "opnieuw verwerkt")
                .arg(r.claimedPath, systemErrorText(claimed.errorString())));
    forget(r);
}

void ClaimedFiles::forget(const ProgressRecord &r, KeepOnRecord keep) {
    const QString token = r.token;
    if (keep == KeepOnRecord::No)
        journal_.finish(r);
    keys_.forget(token);
    waiting_.forget(token);
    blocked_.remove(token);
    announced_.remove(token);
    open_.remove(token); // r may be the record in open_: nothing of it is used after this
    ++claimChanges_;
}
