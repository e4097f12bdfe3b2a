#pragma once

#include <QByteArray>
#include <QString>

class CheckedInboxFile;
class Clock;
class FileBatch;

// Keeps the copy of an incoming file that must exist before the file may leave the inbox.
class IncomingBackup {
public:
    IncomingBackup(QString folder, const Clock &clock);

    // Makes sure the folder holds a file with exactly this content, the claimed file's as read: under the
    // file's own name, or, when an older, different file already has that name, under the name with a time
    // stamp added. The copy is the bridge's user's alone. Where the claimed file is the bridge's own (its
    // user owns it, and no other name of it exists that its writer could still change it through) and lies
    // on the same file system, the copy is a second name of the very file that was opened, which costs
    // neither a copy nor a wait for the disk of its own: the name is made durable with `batch`. Throws
    // RvxError when no such copy can be made.
    void store(const QString &fileName, const CheckedInboxFile &claimed, const QByteArray &content,
               FileBatch &batch) const;

private:
    QString folder_;
    const Clock &clock_;
};
