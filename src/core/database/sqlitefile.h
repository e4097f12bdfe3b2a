#pragma once

#include <QString>

class QSqlDatabase;

namespace sqlitefile {

// Makes the database file with the bridge's schema when it does not exist yet. The file appears whole
// or not at all: it is built under a temporary name and renamed. Throws RvxError.
void createIfMissing(const QString &path);

// Write-ahead log with a full sync on every commit: a ride answered as accepted survives a power cut.
// Throws RvxError.
void applyDurability(QSqlDatabase &database);

} // namespace sqlitefile
