#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Inbox files that were processed but could not be deleted. Such a file is not booked again while its
// name, size, time stamp and content stay the same.
class UndeletedFiles {
public:
    bool contains(const QString &path, qint64 size, qint64 modifiedMs, const QByteArray &content) const;
    void remember(const QString &path, qint64 size, qint64 modifiedMs, const QByteArray &content);
    void forget(const QString &path);

private:
    struct Fingerprint {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        QByteArray contentHash;
    };
    QHash<QString, Fingerprint> files_;
};
