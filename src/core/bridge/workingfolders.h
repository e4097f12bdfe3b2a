#pragma once

#include <QList>
#include <QString>

class ActivityLog;
class OperatorPort;
class ProgramFolders;

// A program folder that cannot be written (an install under /opt or /usr) stops the bridge quietly: the
// settings are never saved, the log files fail and, with backups on, no order is ever taken in. So the
// folders are tried at start, and each one that fails is named with what will not work.
struct UnwritableFolder {
    QString folder;
    QString reason;      // why a file cannot be made there
    QString consequence; // what will not work because of it
};

// Tries to make a file in the program folder and in each working folder.
QList<UnwritableFolder> unwritableWorkingFolders(const ProgramFolders &folders);

// The operator's text for one folder, without a line's " - ERR: ".
QString unwritableFolderText(const UnwritableFolder &folder);

// Working folders that other users may enter (made by an older version, or under a loose umask) hold logs
// and copies of orders: they are made the owner's alone, named in one log line.
void tightenWorkingFolders(const ProgramFolders &folders, ActivityLog &log);

// Tightens the working folders as above, then checks them and reports every one that cannot be written: in
// the log, on standard error and, when `screen` is given, in one message box. Returns whether all can be
// written.
bool checkWorkingFolders(const ProgramFolders &folders, ActivityLog &log, OperatorPort *screen);
