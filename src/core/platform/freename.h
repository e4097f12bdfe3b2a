#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Puts a file in a folder under the first free name of a list, never replacing a file that is there:
// of two writers who want the same name, one gets the next.
namespace freename {

// Gives the staged file (in the same folder, already written whole) the first free name and removes the
// staged name. True when done, also when an earlier, interrupted call already did it; false when every
// name is taken (the staged file stays). Throws RvxError on any other failure.
bool publish(const QString &stagedPath, const QString &folder, const QStringList &names);

// Whether any name of the list is free in the folder.
bool anyFree(const QString &folder, const QStringList &names);

} // namespace freename
