#pragma once

#include <QIcon>

// The program's icon for the window and the notification area, drawn rather than shipped as a file.
QIcon programIcon();
