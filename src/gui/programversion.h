#pragma once

#include <QString>

// The running program's version ("InternalFileVersion"), four numbers joined by points.
QString programVersion();

// The main window's caption for a version: "Vorta Dravel RVX koppeling - v" followed by the version.
QString mainWindowCaption(const QString &version);
