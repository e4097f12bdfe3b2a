#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// An entry of the inbox that looks like an order file.
struct InboxEntry {
    QString name;          // as text; a name that is not UTF-8 in an escaped form (see nativenames.h)
    QString path;          // the folder setting, a separator and the name: what the log shows
    QByteArray nativePath; // the entry's own bytes, which find it whatever its name holds
};

// Whether a name, as the file system holds it, ends in ".xml" in any case.
bool endsInXml(QByteArrayView name);

// Every entry whose name ends in ".xml" in any case, folders and hidden files included, ordered by name
// regardless of case. The names are read as bytes, so that a name in another character set is listed
// like any other. A folder that is missing or cannot be listed gives none; an empty folder setting lists
// the root folder.
QList<InboxEntry> xmlEntries(const QString &folder);
