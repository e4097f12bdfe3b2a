#pragma once

#include <QString>

class AdoConnection;

// The "TEST" button for a terminal: connects to the dispatch database with the current settings and
// disconnects again. Returns why it failed, or an empty text when the connection was made.
QString databaseProblem(AdoConnection &connection);

// The same, with the result printed (success on standard output, the failure on standard error); returns
// the exit code: 0 when the connection was made, 1 when it failed.
int testDatabaseOnce(AdoConnection &connection);
