#include "undeletedfiles.h"

#include <QCryptographicHash>

UndeletedFiles::Fingerprint UndeletedFiles::fingerprint(qint64 size, qint64 modifiedMs,
                                                        const QByteArray &content) {
    return {size, modifiedMs, QCryptographicHash::hash(content, QCryptographicHash::Sha256)};
}

bool UndeletedFiles::contains(const QString &path, const Fingerprint &fingerprint) const {
    const auto it = files_.constFind(path);
    return it != files_.constEnd() && *it == fingerprint;
}

void UndeletedFiles::remember(const QString &path, const Fingerprint &fingerprint) {
    files_.insert(path, fingerprint);
}

void UndeletedFiles::forget(const QString &path) {
    files_.remove(path);
}
