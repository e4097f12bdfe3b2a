/*
 * Truncates to 200 characters, then turns each non-printable character into "?".
 */
#include "core/update/logtext.h"

QString logSafeText(const QString &text) {
    QString line = text.left(200);
    for (QChar &c : line)
        if (!c.isPrint())
            c = u'?';
    return line;
}
