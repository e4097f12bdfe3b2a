#include "core/bridge/connectioncheck.h"

#include "core/bridge/consoleoperator.h"
#include "core/database/adoconnection.h"
#include "core/platform/rvxerror.h"

int testDatabaseOnce(AdoConnection &connection) {
    try {
        connection.open();
        connection.close();
    } catch (const std::exception &e) {
        printError(QStringLiteral("Database koppeling mislukt: ") + messageOf(e));
        return 1;
    }
    printLine(QStringLiteral("Vorta Dravel SQL werd database met succes geopend"));
    return 0;
}
