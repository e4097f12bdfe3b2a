#pragma once

#include <QString>
#include <QStringView>

class Settings;

// What a bridge without a window writes to standard output when that is the journal (systemd sets
// JOURNAL_STREAM for a service): each line with its syslog priority first, so that "journalctl -p err"
// finds the errors, and a line at the start that says what the bridge works on.
namespace journaloutput {

// 3 (error) for " - ERR: " lines and refused XML, 4 (warning) for " - Let op: " lines, 6 (information)
// for the rest. `line` is a log line: its time stamp, then its text.
int priorityOf(QStringView line);

// Whether standard output goes to the journal.
bool standardOutputIsJournal();

// The line as standard output takes it: "<N>" first when `journal`.
QString outputLine(const QString &line, bool journal);

// The server setting without what may be secret in it: "SQLite rvx.db", "ODBC DSN=dispatch",
// "SQL Server host\instance". An ODBC string keeps only its data source, driver, server, port and
// database, whatever else (a login, a password) it holds.
QString databaseDescription(const QString &server);

// The start line's text (without its time stamp): version, working folder, database, inbox, outbox.
QString startText(const QString &version, const QString &workingFolder, const Settings &settings);

} // namespace journaloutput
