#pragma once

class ProgramFolders;

// "UPDATE CONTROLE" and the tray's "Update". Does nothing yet: the update check plugs in here.
void manualUpdateCheck(const ProgramFolders &folders);
