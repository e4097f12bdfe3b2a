/*
 * Builds the main window caption by putting the fixed title before the version.
 */
#include "gui/programversion.h"

QString mainWindowCaption(const QString &version) {
    return QStringLiteral("Vorta Dravel RVX koppeling - v") + version;
}
