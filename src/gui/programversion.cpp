#include "programversion.h"

QString programVersion() {
    return QStringLiteral(RVX_VERSION);
}

QString mainWindowCaption(const QString &version) {
    return QStringLiteral("Vorta Dravel RVX koppeling - v") + version;
}
