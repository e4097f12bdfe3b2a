#pragma once

#include "core/platform/rvxerror.h"

#include <QStringList>

class QSqlError;

// A failure of the database that may pass by itself: the database is busy or locked by another program,
// or the connection could not be made or was lost. A booking that meets it is tried again later rather
// than refused at once.
class PassingDatabaseFault : public RvxError {
public:
    using RvxError::RvxError;
};

// True for the errors above on SQLite: "busy" and "locked".
bool isPassingSqliteFault(const QSqlError &error);

// True for the errors above by their SQLSTATEs (an ODBC driver may report several at once): connection
// failures (class 08), time-outs, deadlocks, serialization failures and lock waits.
bool isPassingSqlState(const QStringList &states);
