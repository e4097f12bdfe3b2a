#pragma once

#include "core/delivery/progressjournal.h"

#include <QString>
#include <QStringList>

// The steps of taking over a claim from a bridge that fell silent (docs/exactly-once.md, "Takeover"). The
// claimed file's rename to the taker's claimed name is the one step that decides: of all bridges trying,
// one wins, and the owner, should it wake, finds its claimed name gone before its next durable step.
namespace claimtakeover {

// Whether the claim still stands: its claimed file lies under this claim's name. Asked before every
// durable step that another bridge could also take for the record (the ride, its journal row, the answer).
bool stands(const ProgressRecord &r);

// The claimed file's name as the owner's claim left it in `inbox`.
QString ownerClaimedPath(const ProgressRecord &owner, const QString &inbox);

// The owner's claim as a claim of this bridge under `token` in `inbox`, carrying what the owner's journal
// said of it; `ownerJournal` and `ownerBackups` stay on it until the owner's last state is adopted.
ProgressRecord successor(const ProgressRecord &owner, const QString &token, const QString &inbox,
                         const QString &ownerJournal, const QString &ownerBackups);

// Takes the owner's state as its journal has it after the rename (`owner`), which can only have grown
// since it was read for the claim: the answers and keys the owner put on record in between.
void adoptState(ProgressRecord &r, const ProgressRecord &owner);

// Gives the staged answers on record the new claim's staged names (the outbox's in their folder, the
// backup copies moved from the owner's backup folder into `backups`), and removes every other staged
// answer of the earlier claims from `outboxes`: those were never on record, so the owner never published
// them, and nobody may now. Done again after a stop, it finds what it did done.
void adoptStagedAnswers(const ProgressRecord &r, const QStringList &outboxes, const QString &backups);

// Removes the staged answers of the earlier claims from the folders: once the claim is finished, any
// that are left were staged by a silent owner after the takeover, and are never published.
void removeEarlierAnswers(const ProgressRecord &r, const QStringList &folders);

// Removes this claim's staged answers that are not on record from the folders: the claim was taken over,
// and only answers on record pass to the bridge that took it.
void removeUnrecordedAnswers(const ProgressRecord &r, const QStringList &folders);

} // namespace claimtakeover
