#pragma once

#include "core/platform/versioninfo.h"

#include <QString>

// The main window's caption for a version: "Vorta Dravel RVX koppeling - v" followed by the version.
QString mainWindowCaption(const QString &version);
