#pragma once

#include <QString>

// A text that came from the update server (an address, a signed comment), fit for one log line: control
// characters become "?" and it is cut to 200 characters.
QString logSafeText(const QString &text);
