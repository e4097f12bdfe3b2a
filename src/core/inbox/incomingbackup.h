#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class Clock;

// Keeps the copy of an incoming file that must exist before the file may leave the inbox.
class IncomingBackup {
public:
    IncomingBackup(QString folder, const Clock &clock);

    // Makes sure the folder holds a file with exactly this content: under the file's own name, or, when
    // an older, different file already has that name, under the name with a time stamp added.
    // The copy is never more readable than the original, whose permissions are `original`.
    // Throws RvxError when no such copy can be made.
    void store(const QString &fileName, const QByteArray &content, QFileDevice::Permissions original) const;

private:
    QString folder_;
    const Clock &clock_;
};
