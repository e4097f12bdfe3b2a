#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Inbox files that were processed but could not be deleted. Such a file is not booked again while its
// name, size, time stamp and content stay the same.
class UndeletedFiles {
public:
    struct Fingerprint {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        QByteArray contentHash;
        friend bool operator==(const Fingerprint &, const Fingerprint &) = default;
    };
    static Fingerprint fingerprint(qint64 size, qint64 modifiedMs, const QByteArray &content);

    bool contains(const QString &path, const Fingerprint &fingerprint) const;
    void remember(const QString &path, const Fingerprint &fingerprint);
    void forget(const QString &path);

private:
    QHash<QString, Fingerprint> files_;
};
