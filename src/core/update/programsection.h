#pragma once

#include <QString>
#include <QStringList>

// The manifest section that belongs to this program: the file name of the running executable up to its
// first "." ("DravelRVX" for "DravelRVX.exe"). When the executable is the Windows library host
// "rundll32.exe", the name comes from the library named in the second argument instead.
QString programSectionName(const QStringList &arguments);

// The same for this process, computed once.
QString programSectionName();
