#pragma once

#include "core/update/appupdate.h"

// This program's update settings. Both addresses use https, so that nobody on the network path can offer
// the bridge a program of their own; a plain "http://" manifest still works for a site that needs it.
AppUpdateSettings programUpdateSettings(const QString &runningVersion);
