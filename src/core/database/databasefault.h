#pragma once

#include "core/platform/rvxerror.h"

class QSqlError;

// A failure of the database that may pass by itself: the database is busy or locked by another program,
// or the connection could not be made or was lost. A booking that meets it is tried again later rather
// than refused at once.
class PassingDatabaseFault : public RvxError {
public:
    using RvxError::RvxError;
};

// True for the errors above: SQLite's "busy" and "locked", ODBC's connection failures (SQLSTATE class 08),
// time-outs, deadlocks and lock waits.
bool isPassingFault(const QSqlError &error);
