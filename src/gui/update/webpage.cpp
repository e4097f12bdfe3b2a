#include "gui/update/webpage.h"

#include <QDesktopServices>
#include <QUrl>

void openWebPage(const QString &url) {
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}
