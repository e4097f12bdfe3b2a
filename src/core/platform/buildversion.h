#pragma once

#include <QString>

// The version this build was configured with ("major.minor.release.build"). It is the one source file that
// holds the number, so that a test can link a second copy of the program that says another version.
QString buildVersion();
