/*
 * An empty manual update check that takes the program folders and returns.
 */
#include "manualupdatecheck.h"

void manualUpdateCheck(const ProgramFolders &) {}
