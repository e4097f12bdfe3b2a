#pragma once

#include <QDateTime>
#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

class Clock;
class ProgramFolders;

// What one bridge says of itself beside the inbox it shares with others.
struct BridgeSign {
    QString id;          // its file's name without ".json": one program folder on one machine
    QString name;        // "<machine>:<program folder>", for the operator
    QString journal;     // its claim ledger
    QString backups;     // its folder of answer copies
    QString run;         // new at every start, so that a restart counts as a sign of life
    qint64 beat = 0;     // counts up while it runs
    QDateTime wall;      // its clock at its last sign, for the operator
    QStringList claimed; // the names of the files it holds claimed in the inbox
};

// A bridge whose sign has not changed for longer than the limit, with the claimed files it left in the
// inbox.
struct SilentBridge {
    BridgeSign sign;
    QStringList stranded;
    // The journal the sign names is the one of the bridge the sign is named after. A sign is a file any
    // writer of the inbox can make: one that names another bridge's journal under a name of its own is
    // reported, never followed.
    bool journalIsItsOwn = false;
};

// Bridges that share an inbox see each other: each keeps a small file beside the inbox, in a hidden folder
// of its own (no name there ends in ".xml", so the inbox listing passes it by), written anew at every tick
// and between the files and records of a scan. A bridge whose file has not changed for longer than the
// limit, as this bridge's own clock counts from the moment it saw the file as it is, is silent: its
// claimed files may be taken over (docs/exactly-once.md). Only the owner's loss of its claimed file's
// name fences it; the signs decide when to try, never whether it is safe.
class SignsOfLife {
public:
    static constexpr QLatin1StringView folderName{".rvx-koppelingen"};

    SignsOfLife(const Clock &clock, const ProgramFolders &folders);

    // This bridge's sign in the inbox's sign folder; nothing is written when the inbox does not exist.
    // Throws RvxError when it cannot be written.
    void beat(const QString &inbox, const QStringList &claimed);
    // The other bridges of the inbox that have been silent for longer than `limitMs`, holding claimed
    // files that still lie in the inbox. A sign seen for the first time counts as fresh.
    QList<SilentBridge> silent(const QString &inbox, qint64 limitMs);

    const QString &id() const { return own_.id; }
    // The id of the bridge whose progress journal lies in `progressFolder` on this machine: a digest of
    // the machine and the folder, so that no two bridges share a sign.
    static QString idFor(const QString &progressFolder);

private:
    void writeSign(const QString &folder, const QByteArray &bytes) const;

    struct Seen {
        QString run;
        qint64 beat = 0;
        QDateTime since; // this bridge's clock when the sign was first seen as it is
    };

    const Clock &clock_;
    BridgeSign own_;
    QHash<QString, Seen> seen_;
};
