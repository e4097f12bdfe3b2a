// ClaimedFiles, its part between bridges: the files of a bridge that fell silent taken over, and this
// bridge's own claims checked before each step that the bridge that took one over could take too
// (docs/exactly-once.md, "Takeover").
#include "core/delivery/claimedfiles.h"

#include "core/delivery/claimtakeover.h"
#include "core/log/activitylog.h"
#include "core/platform/atomicfile.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"
#include "core/platform/testhooks.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

int ClaimedFiles::takeOver(const QString &ownerName, const QString &ownerJournal,
                           const QString &ownerBackups) {
    if (!loaded_)
        loadJournal();
    const QList<ProgressRecord> owned = ProgressJournal::readOpen(ownerJournal);
    QStringList taken;
    for (const ProgressRecord &owner : owned) {
        const QString ownerClaimed = claimtakeover::ownerClaimedPath(owner, inbox());
        if (owner.fileName.isEmpty() || owner.fileName.contains(u'/') || owner.token.contains(u'/') ||
            !QFileInfo::exists(ownerClaimed))
            continue;
        ProgressRecord r =
            claimtakeover::successor(owner, newToken(clock_), inbox(), ownerJournal, ownerBackups);
        try {
            journal_.write({&r}, ProgressJournal::Durability::Synced);
        } catch (const RvxError &e) {
            hooks_.once(QLatin1StringView("takeover:") + ownerClaimed, e.message());
            continue;
        }
        crashPoint(QLatin1StringView("before-takeover"));
        // The one step that decides: another bridge that was first, or the owner that finished the file
        // meanwhile, leaves nothing under the owner's claimed name.
        if (std::rename(QFile::encodeName(ownerClaimed).constData(),
                        QFile::encodeName(r.claimedPath).constData()) != 0) {
            journal_.finish(r);
            continue;
        }
        crashPoint(QLatin1StringView("after-takeover"));
        log_.append(QStringLiteral(" - Bestand %1 van koppeling %2 is overgenomen; %3 order(s) waren al "
                                   "afgehandeld")
                        .arg(r.inboxPath, ownerName)
                        .arg(r.finished + r.answers.size()));
        announced_.insert(r.token);
        open_.insert(r.token, r);
        ++claimChanges_;
        taken.append(r.token);
    }
    if (!taken.isEmpty())
        syncFolder(inbox());
    return int(taken.size());
}

// The owner's journal is read again now that the file is this bridge's: whatever the owner put on record
// before it lost its claimed name (keys handed to its booking, answers about to be published) is there.
bool ClaimedFiles::adopt(ProgressRecord &r) {
    ProgressRecord adopted = r;
    try {
        for (const ProgressRecord &owner : ProgressJournal::readOpen(r.ownerJournal)) {
            if (owner.token == r.earlierTokens.constLast())
                claimtakeover::adoptState(adopted, owner);
        }
    } catch (const RvxError &) {
        // The state read for the claim stands (docs/exactly-once.md names what that can miss).
    }
    claimtakeover::adoptStagedAnswers(adopted, {outbox()}, folders_.outgoingBackups());
    adopted.ownerJournal.clear();
    adopted.ownerBackups.clear();
    try {
        journal_.write({&adopted}, ProgressJournal::Durability::Synced);
    } catch (const RvxError &e) {
        hooks_.once(waitKey(r.token), e.message());
        return false;
    }
    r = std::move(adopted);
    // Every key the owner put on record may carry a ride it stored.
    keys_.forget(r.token);
    keys_.resumed(r);
    return true;
}

void ClaimedFiles::checkClaim(const ProgressRecord &r) const {
    if (!claimtakeover::stands(r))
        throw ClaimLost(r.inboxPath);
}

// The claim stays open in this bridge's journal until its next start: the bridge that took the file over
// may not have read it yet. Staged answers that were never on record are nobody's to publish.
void ClaimedFiles::lose(const ProgressRecord &r) {
    log_.append(QStringLiteral(" - Let op: Bestand %1 is door een andere koppeling overgenomen terwijl deze "
                               "stil was; die maakt het af")
                    .arg(r.inboxPath));
    claimtakeover::removeUnrecordedAnswers(r, {outbox(), folders_.outgoingBackups()});
    forget(r, KeepOnRecord::Yes);
}

QStringList ClaimedFiles::claimedNames() const {
    QStringList names;
    for (const ProgressRecord &r : open_)
        names.append(QFileInfo(r.claimedPath).fileName());
    return names;
}

void ClaimedFiles::warnOfSecondRide(const ProgressRecord &r, const QString &orderId) {
    log_.append(
        QStringLiteral(" - ERR: Order %1 is opgeslagen terwijl een andere koppeling bestand %2 overnam; "
                       "controleer dat deze order één rit met één journaalregel heeft")
            .arg(orderId, r.inboxPath));
}
