/*
 * Reads the inbox folder's raw entry names and keeps those ending in ".xml". Each entry carries
 * both a readable name and the exact bytes that reach it on disk, so a name in another character
 * set is still found.
 */
#include "core/inbox/inboxlisting.h"

#include "core/platform/nativenames.h"
#include "core/platform/paths.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <dirent.h>

bool endsInXml(QByteArrayView name) {
    // Only the last four bytes are compared, so a name that is just ".xml" also counts.
    return name.size() >= 4 && QByteArrayView(name.last(4)).compare(".xml", Qt::CaseInsensitive) == 0;
}

QList<InboxEntry> xmlEntries(const QString &folder) {
    const QString listed = folder.isEmpty() ? QDir::rootPath() : folder;
    const QByteArray nativeFolder = QFile::encodeName(joinPath(folder, QString()));
    QList<InboxEntry> entries;
    DIR *dir = ::opendir(QFile::encodeName(listed).constData());
    if (!dir)
        return entries;
    // The directory is closed on every way out, including an exception thrown while building
    // entries.
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == ".." || !endsInXml(name))
            continue;
        const QString text = nativenames::text(name);
        entries.append(InboxEntry{text, joinPath(folder, text), nativeFolder + name});
    }
    // The sort is stable, so names equal apart from case, such as "A.xml" and "a.xml", keep the
    // order readdir gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const InboxEntry &a, const InboxEntry &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return entries;
}
