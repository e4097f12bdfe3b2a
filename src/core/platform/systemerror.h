#pragma once

#include <QString>

// The operator's text for a system error: Dutch for the common causes (no such file or folder, no
// permission, a folder, disk full, read-only file system, in use), the system's own text for any other.
QString systemErrorText(int error);

// The same for a text the system gave, as Qt's file classes pass it on (their errorString()): a text that
// is the system's text of one of the common causes becomes its Dutch text.
QString systemErrorText(const QString &systemText);
