/*
 * Runs the operator's update check; an RvxError from it is logged as an application event rather
 * than raised further.
 */
#include "gui/update/updatecommand.h"

#include "core/log/activitylog.h"
#include "core/platform/rvxerror.h"
#include "core/update/appupdate.h"

void runUpdateCommand(AppUpdate &update, ActivityLog &log, const QString &executablePath) {
    try {
        update.checkOnOperatorRequest(executablePath);
    } catch (const RvxError &error) {
        log.ApplicationEvents1Exception(error.message());
    }
}
