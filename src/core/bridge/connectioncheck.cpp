/*
 * Checks once that the database can be opened, by opening and closing the connection. It reports
 * the outcome on the console: exit code 1 with the error text, or 0 with a success line.
 */
#include "core/bridge/connectioncheck.h"

#include "core/bridge/consoleoperator.h"
#include "core/database/adoconnection.h"
#include "core/platform/rvxerror.h"

QString databaseProblem(AdoConnection &connection) {
    try {
        connection.open();
        connection.close();
    } catch (const std::exception &e) {
        return messageOf(e);
    }
    return {};
}

int testDatabaseOnce(AdoConnection &connection) {
    if (const QString problem = databaseProblem(connection); !problem.isEmpty()) {
        printError(QStringLiteral("Database koppeling mislukt: ") + problem);
        return 1;
    }
    printLine(QStringLiteral("Vorta Dravel SQL werd database met succes geopend"));
    return 0;
}
