#include "gui/update/webpage.h"

#include "core/update/updatepolicy.h"

#include <QDesktopServices>
#include <QUrl>

void openWebPage(const QString &url) {
    // Only the web: a "file://" or other address from the update server never reaches the desktop.
    if (isHttpsAddress(url))
        QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}
