#pragma once

#include "core/update/appupdate.h"

// This program's update settings: both addresses use https, and a new build must be signed with the
// release key compiled into this build.
AppUpdateSettings programUpdateSettings(const QString &runningVersion);
