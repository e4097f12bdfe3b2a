/*
 * Carries out the takeover steps on disk and on the claim record: the owner's claimed name, the
 * successor claim under a new token, the owner's later state adopted, and its staged answers
 * renamed or removed. Staged answers are found by name (`.rvx-<token>-<index>.tmp`), so each move
 * or removal works from tokens and record indexes alone. Every step can be repeated after a stop:
 * a rename whose source is gone, or whose target exists, is passed by.
 */
#include "core/delivery/claimtakeover.h"

#include "core/platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace claimtakeover {
namespace {

// False when the rename fails, including when the source is already gone; callers read that as
// "not here".
bool moveIfThere(const QString &from, const QString &to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The staged answer of record `index` under the claim `token`.
QString stagedPath(const QString &folder, const QString &token, int index) {
    // A record carrying only the token, so the name follows `stagedAnswerPath` exactly as the
    // claim that staged it wrote it.
    ProgressRecord named;
    named.token = token;
    return named.stagedAnswerPath(folder, index);
}

// Newest first: a claim taken over more than once has its answers under the last token that moved them.
QStringList newestFirst(const QStringList &tokens) {
    return QStringList(tokens.crbegin(), tokens.crend());
}

void moveInto(const QString &fromFolder, const QString &toFolder, const ProgressRecord &r, int index) {
    const QString target = r.stagedAnswerPath(toFolder, index);
    // Already under the new name: an earlier, interrupted adoption moved it.
    if (entryExists(target))
        return;
    // For earlier tokens [A, B], B is tried before A.
    for (const QString &token : newestFirst(r.earlierTokens)) {
        if (moveIfThere(stagedPath(fromFolder, token, index), target))
            return;
    }
    // None: the answer was published, and its staged name removed, before the takeover.
}

// The staged answers of `token` in the folder, by record index.
QMap<int, QString> stagedAnswers(const QString &folder, const QString &token) {
    const QString prefix = QStringLiteral(".rvx-%1-").arg(token);
    QMap<int, QString> found;
    for (const QString &name :
         QDir(folder).entryList({prefix + QLatin1StringView("*.tmp")}, QDir::Files | QDir::Hidden)) {
        bool numeric = false;
        // For the name `.rvx-T-12.tmp` and prefix `.rvx-T-`, the rest is `12.tmp`, chopped to
        // `12`; a rest that is not a number is skipped.
        const int index = name.mid(prefix.size()).chopped(4).toInt(&numeric);
        if (numeric)
            found.insert(index, joinPath(folder, name));
    }
    return found;
}

// The result is not checked: a file that is already gone leaves nothing to do.
void remove(const QString &path) {
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace

bool stands(const ProgressRecord &r) {
    return entryExists(r.claimedPath);
}

QString ownerClaimedPath(const ProgressRecord &owner, const QString &inbox) {
    return joinPath(inbox, owner.fileName + QLatin1Char('.') + owner.token + QLatin1StringView(".rvxclaim"));
}

ProgressRecord successor(const ProgressRecord &owner, const QString &token, const QString &inbox,
                         const QString &ownerJournal, const QString &ownerBackups) {
    ProgressRecord r = owner;
    r.token = token;
    r.inboxPath = joinPath(inbox, owner.fileName);
    r.claimedPath = r.inboxPath + QLatin1Char('.') + token + QLatin1StringView(".rvxclaim");
    r.earlierTokens = owner.earlierTokens;
    r.earlierTokens.append(owner.token);
    r.ownerJournal = ownerJournal;
    r.ownerBackups = ownerBackups;
    return r;
}

void adoptState(ProgressRecord &r, const ProgressRecord &owner) {
    // A smaller count means this journal line is older than the state the claim was built from.
    if (owner.finished < r.finished)
        return; // not the state this claim was taken from
    r.finished = owner.finished;
    r.keys = owner.keys;
    r.answers = owner.answers;
    // The owner's identity replaces this claim's only when it is known.
    r.identity = owner.identity.known() ? owner.identity : r.identity;
}

void adoptStagedAnswers(const ProgressRecord &r, const QStringList &outboxes, const QString &backups) {
    for (auto it = r.answers.cbegin(); it != r.answers.cend(); ++it) {
        // Same folder on both sides: only the token in the name changes.
        moveInto(it->folder, it->folder, r, it.key());
        if (!r.ownerBackups.isEmpty() && !backups.isEmpty())
            moveInto(r.ownerBackups, backups, r, it.key());
    }
    // Each answer's own folder is searched too; the set below drops duplicates.
    QStringList folders = outboxes;
    for (const StagedAnswer &answer : r.answers)
        folders.append(answer.folder);
    removeEarlierAnswers(r, folders);
}

void removeEarlierAnswers(const ProgressRecord &r, const QStringList &folders) {
    for (const QString &folder : QSet<QString>(folders.cbegin(), folders.cend())) {
        for (const QString &token : r.earlierTokens) {
            for (const QString &path : stagedAnswers(folder, token))
                remove(path);
        }
    }
}

void removeUnrecordedAnswers(const ProgressRecord &r, const QStringList &folders) {
    for (const QString &folder : QSet<QString>(folders.cbegin(), folders.cend())) {
        const QMap<int, QString> staged = stagedAnswers(folder, r.token);
        for (auto it = staged.cbegin(); it != staged.cend(); ++it) {
            // Answers on record are kept; they pass to the bridge that took the claim.
            if (!r.answers.contains(it.key()))
                remove(it.value());
        }
    }
}

} // namespace claimtakeover
