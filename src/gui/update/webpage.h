#pragma once

#include <QString>

// Asks the desktop to open a web page in the browser. An address that is not https (or empty) opens
// nothing; whether the desktop managed it does not matter.
void openWebPage(const QString &url);
