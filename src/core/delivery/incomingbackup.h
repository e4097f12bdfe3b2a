#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class Clock;
class FileBatch;

// Keeps the copy of an incoming file that must exist before the file may leave the inbox.
class IncomingBackup {
public:
    IncomingBackup(QString folder, const Clock &clock);

    // Makes sure the folder holds a file with exactly this content: under the file's own name, or, when
    // an older, different file already has that name, under the name with a time stamp added.
    // The copy is never more readable than the original, whose permissions are `original`. Where the
    // claimed file lies on the same file system, the copy is a second name of it, which costs neither
    // a copy nor a wait for the disk of its own: the name is made durable with `batch`. Throws RvxError
    // when no such copy can be made.
    void store(const QString &fileName, const QString &claimedPath, const QByteArray &content,
               QFileDevice::Permissions original, FileBatch &batch) const;

private:
    QString folder_;
    const Clock &clock_;
};
