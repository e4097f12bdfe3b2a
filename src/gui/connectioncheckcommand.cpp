/*
 * Runs the database connection test: it opens the connection, confirms success to the operator in
 * a message box, then closes it. An RvxError from any of those steps is handed to the log instead
 * of propagating.
 */
#include "gui/connectioncheckcommand.h"

#include "core/database/adoconnection.h"
#include "core/log/activitylog.h"
#include "core/platform/operatorport.h"
#include "core/platform/rvxerror.h"

void Button3Click(AdoConnection &connection, OperatorPort &operatorPort, ActivityLog &log) {
    try {
        connection.open();
        operatorPort.showInformation(QStringLiteral("Vorta Dravel SQL werd database met succes geopend"),
                                     QStringLiteral("Database koppeling"));
        connection.close();
    } catch (const RvxError &error) {
        log.ApplicationEvents1Exception(error.message());
    }
}
