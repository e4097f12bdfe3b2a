/*
 * Tries to open the dispatch database, tells the operator it succeeded and closes it again. An
 * RvxError from any step goes to the activity log instead.
 */
#include "databasetest.h"

#include "adoconnection.h"
#include "inbox/activitylog.h"
#include "platform/operatorport.h"
#include "platform/rvxerror.h"

void Button3Click(AdoConnection &connection, OperatorPort &operatorPort, ActivityLog &log) {
    try {
        connection.open();
        operatorPort.showInformation(QStringLiteral("Vorta Dravel SQL werd database met succes geopend"),
                                     QStringLiteral("Database koppeling"));
        connection.close();
    } catch (const RvxError &error) {
        log.setLines({error.message()});
        log.ApplicationEvents1Exception(error.message());
    }
}
