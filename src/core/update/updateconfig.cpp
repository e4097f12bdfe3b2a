/*
 * Builds fixed update settings: automatic size unit, no digest, no proxy with port 80, the
 * manifest and page addresses, the running version and the compiled-in release key.
 */
#include "core/update/updateconfig.h"

AppUpdateSettings programUpdateSettings(const QString &runningVersion) {
    AppUpdateSettings settings;
    settings.fileSizeUnit = FileSizeUnit::Auto;
    settings.hashType = HashType::None;
    settings.proxyAddress = QString();
    settings.proxyPort = QStringLiteral("80");
    settings.updateFileUrl = QStringLiteral("https://update.vortadravel.nl/liveupdate/DravelRVX/Updates.txt");
    settings.updatePageUrl = QStringLiteral("https://www.vortadravel.nl/");
    settings.version = runningVersion;
    settings.releaseKey = trustedReleaseKey();
    return settings;
}
