#include "updatecommand.h"

#include "inbox/activitylog.h"
#include "platform/rvxerror.h"
#include "update/appupdate.h"

void runUpdateCommand(AppUpdate &update, ActivityLog &log, const QString &executablePath) {
    try {
        update.checkOnOperatorRequest(executablePath);
    } catch (const RvxError &error) {
        log.ApplicationEvents1Exception(error.message());
    }
}
