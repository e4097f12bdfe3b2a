/*
 * Decides update offers by a plain, case-sensitive text comparison of two version strings.
 */
#include "core/update/versionrule.h"

bool isNewerVersion(const QString &running, const QString &offered) {
    return QString::compare(running, offered, Qt::CaseSensitive) < 0;
}
