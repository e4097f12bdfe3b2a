#include "gui/programversion.h"

#include "core/platform/versioninfo.h"

QString programVersion() {
    VersionInfo info;
    info.ReadInfo();
    return info.value(u"InternalFileVersion");
}

QString mainWindowCaption(const QString &version) {
    return QStringLiteral("Vorta Dravel RVX koppeling - v") + version;
}
