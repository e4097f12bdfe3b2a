#include "core/inbox/undeletedfiles.h"

#include <QCryptographicHash>

namespace {

QByteArray contentHash(const QByteArray &content) {
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

} // namespace

bool UndeletedFiles::contains(const QString &path, qint64 size, qint64 modifiedMs,
                              const QByteArray &content) const {
    // The content is hashed only for a file already known by name, size and time stamp: rare and small.
    const auto it = files_.constFind(path);
    return it != files_.constEnd() && it->size == size && it->modifiedMs == modifiedMs &&
           it->contentHash == contentHash(content);
}

void UndeletedFiles::remember(const QString &path, qint64 size, qint64 modifiedMs,
                              const QByteArray &content) {
    files_.insert(path, Fingerprint{size, modifiedMs, contentHash(content)});
}

void UndeletedFiles::forget(const QString &path) {
    files_.remove(path);
}
