/*
 * Returns the RVX_VERSION macro fixed when the build was configured.
 */
#include "core/platform/buildversion.h"

QString buildVersion() {
    return QStringLiteral(RVX_VERSION);
}
