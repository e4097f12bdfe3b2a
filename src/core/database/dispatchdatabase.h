#pragma once

#include "core/database/adocommand.h"
#include "core/database/adoconnection.h"
#include "core/database/lookupquery.h"
#include "core/database/ridequery.h"

// The one link to the dispatch database and the three objects that work through it.
struct DispatchDatabase {
    DispatchDatabase(const Settings &settings, const ProgramFolders &folders)
        : ADO(settings, folders)
        , RIT(ADO)
        , ADOZoekLaatste(ADO)
        , ADOCommand(ADO) {}

    AdoConnection ADO;
    RideQuery RIT;
    LookupQuery ADOZoekLaatste;
    AdoCommand ADOCommand;
};
