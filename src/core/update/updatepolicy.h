#pragma once

#include <QString>

// Whether the program at `executablePath` belongs to the package manager: it lies under /usr (but not
// /usr/local), or the user that runs it may not replace it (the file or its folder is not writable). Such
// a program is updated by apt, never by itself: no download, no copy of it into a system folder.
bool isPackagedInstall(const QString &executablePath);

// Whether an address given by the update server may be used: https with a host, nothing else.
bool isHttpsAddress(const QString &url);
