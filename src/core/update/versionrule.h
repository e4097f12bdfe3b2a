#pragma once

#include <QString>

// Whether the offered build is newer than the running one. The versions are compared as text, code unit by
// code unit, the way the update server's manifests have always been read: 9.0.0.10 is older than 9.0.0.4,
// 9.0.0.4a is newer than 9.0.0.4, and an empty version is older than any other.
bool isNewerVersion(const QString &running, const QString &offered);
