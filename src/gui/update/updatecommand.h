#pragma once

#include <QString>

class ActivityLog;
class AppUpdate;

// The operator's update command, the button "UPDATE CONTROLE" and the tray item "Update" alike: a backup
// copy of the program file, then a check that tells the operator what it found. A failure the check does
// not handle itself (no temporary file, a download file that cannot be made or written) goes to the
// application-wide failure handler, so the bridge carries on.
void runUpdateCommand(AppUpdate &update, ActivityLog &log, const QString &executablePath);
