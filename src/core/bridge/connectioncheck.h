#pragma once

class AdoConnection;

// The "TEST" button for a terminal: connects to the dispatch database with the current settings and
// disconnects again. Prints the result (success on standard output, the failure on standard error) and
// returns the exit code: 0 when the connection was made, 1 when it failed.
int testDatabaseOnce(AdoConnection &connection);
