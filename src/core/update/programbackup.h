#pragma once

#include <QString>

// Copies the program file into the folder "Backups" beside it, under its own name, replacing an earlier
// copy; creates the folder when missing. The copy is written whole or not at all. Returns false when the
// folder or the copy could not be made; the update check runs all the same.
bool backUpProgramFile(const QString &executablePath);
