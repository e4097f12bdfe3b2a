#pragma once

#include "core/settings/settingsfile.h"

class QWidget;

// The window's placement in the form the settings file stores. The window system here reports no
// placement flags and no minimised or maximised positions, so those are written as 0 and -1.
WindowPlacement placementOf(const QWidget &window);
