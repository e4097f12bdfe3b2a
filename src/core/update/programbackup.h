#pragma once

#include <QFileDevice>
#include <QString>

// Copies the program file into the folder "Backups" beside it, under its own name, replacing an earlier
// copy; creates the folder when missing. The copy is written whole or not at all. Returns false when the
// folder or the copy could not be made; the update check runs all the same.
bool backUpProgramFile(const QString &executablePath);

// Copies `source` to `target` with the given permissions: written beside the target, synced and renamed
// over it, so the target is the old file or the whole new one, never a part. Throws RvxError.
void copyFileAtomically(const QString &source, const QString &target, QFileDevice::Permissions permissions);
