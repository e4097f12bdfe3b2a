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

// Makes sure one file of the list holds exactly `content`: true when one already does or a copy was made
// under a free name, false when every name is taken by other content. Throws RvxError.
bool copyOnce(const QByteArray &content, const QString &stagedPath, const QString &folder,
              const QStringList &names);

} // namespace freename
