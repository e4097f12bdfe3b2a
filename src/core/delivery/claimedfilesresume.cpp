#include "core/delivery/claimedfiles.h"

#include "core/delivery/claimtakeover.h"

#include "core/log/activitylog.h"
#include "core/platform/paths.h"
#include "core/platform/rvxerror.h"

#include <QDir>
#include <QFileInfo>

// What a start finds on record: the journal read back, and the claims it holds resumed.

void ClaimedFiles::loadJournal() {
    loaded_ = true;
    QStringList unreadable;
    ProgressJournal::Foreign foreign;
    QList<ProgressRecord> records;
    try {
        records = journal_.load(&unreadable, &foreign);
    } catch (const RvxError &e) {
        log_.append(QLatin1StringView(" - ERR: ") + e.message());
    }
    if (!foreign.setAside.isEmpty())
        log_.append(
            QStringLiteral(" - ERR: Het voortgangsbestand hoort bij de koppeling in %1, niet bij deze; "
                           "het wordt niet hervat en staat nu als %2. Is deze programmamap een kopie, "
                           "verwijder dat bestand dan: de andere koppeling maakt haar eigen "
                           "bestanden af.")
                .arg(QDir::toNativeSeparators(foreign.ownerFolder),
                     QDir::toNativeSeparators(foreign.setAside)));
    for (const QString &where : unreadable)
        hooks_.once(QLatin1StringView("progress:") + where,
                    QStringLiteral("Voortgangsbestand %1 is onleesbaar; controleer de inkomende map op "
                                   "bestanden die op .rvxclaim eindigen")
                        .arg(QDir::toNativeSeparators(joinPath(folders_.progress(), where))));
    for (const ProgressRecord &r : std::as_const(records)) {
        if (!liesInTheInbox(r)) {
            log_.append(
                QStringLiteral(" - ERR: Voortgangsregel voor %1 wijst buiten de inkomende map %2; die "
                               "regel wordt niet hervat")
                    .arg(QDir::toNativeSeparators(r.claimedPath), QDir::toNativeSeparators(inbox())));
            journal_.finish(r);
            continue;
        }
        open_.insert(r.token, r);
        ++claimChanges_;
        keys_.resumed(r);
    }
}

// What a claim names is this bridge's to read, book and remove only when it is the claimed name of a file
// of the inbox: a line that points elsewhere was not written by the claim.
bool ClaimedFiles::liesInTheInbox(const ProgressRecord &r) const {
    const QFileInfo inboxFile(r.inboxPath);
    return r.claimedPath == r.inboxPath + QLatin1Char('.') + r.token + QLatin1StringView(".rvxclaim") &&
           !r.token.contains(u'/') && inboxFile.fileName() == r.fileName && !r.fileName.isEmpty() &&
           QDir::cleanPath(inboxFile.path()) == QDir::cleanPath(inbox());
}

void ClaimedFiles::resumeAll() {
    if (!loaded_)
        loadJournal();
    const QStringList tokens = open_.keys();
    for (const QString &token : tokens) {
        const auto it = open_.find(token);
        if (it == open_.end())
            continue;
        ProgressRecord &r = it.value();
        // No claimed file: the claim was cut off before the rename, or the file was finished and let go;
        // one this run had already worked on was taken over while the bridge was silent.
        if (!QFileInfo::exists(r.claimedPath)) {
            if (announced_.contains(r.token))
                lose(r);
            else
                forget(r);
            continue;
        }
        if (!announced_.contains(r.token)) {
            announced_.insert(r.token);
            announceResume(r);
        }
        processOne(r);
    }
}

// Answers on record count as given: they only wait to be published.
void ClaimedFiles::announceResume(const ProgressRecord &r) {
    log_.append(QStringLiteral(" - Onderbroken bestand %1 wordt hervat; %2 order(s) waren al afgehandeld")
                    .arg(r.inboxPath)
                    .arg(r.finished + r.answers.size()));
}
