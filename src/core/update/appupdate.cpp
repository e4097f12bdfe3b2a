#include "core/update/appupdate.h"

#include "core/platform/operatorport.h"
#include "core/platform/systemerror.h"
#include "core/platform/textdecoding.h"
#include "core/update/httpclient.h"
#include "core/update/httperror.h"
#include "core/update/profilereader.h"
#include "core/update/programbackup.h"
#include "core/update/programsection.h"
#include "core/update/versionrule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

const QString noNewVersionText = QStringLiteral("Er is geen nieuwe versie beschikbaar.");
const QString openWebsiteText = QStringLiteral("Wenst u de website te openen?");

// Fetches one URL into a new "AU" file in the user's temporary folder and gives its text. The file is
// deleted in every case. An HTTP failure gives the failure line instead of the text.
struct Fetched {
    bool ok = false;
    QString text;
};

Fetched fetchText(HttpClient &client, const QString &url) {
    // Without a usable temporary folder Qt would fall back to the current folder; that is no place for it.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw RvxError(
            QStringLiteral("De tijdelijke map bestaat niet; de update kan niet worden gecontroleerd."));
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("AUXXXXXX")));
    if (!file.open())
        throw RvxError(QStringLiteral("Kan geen tijdelijk bestand aanmaken in de tijdelijke map \"%1\": %2")
                           .arg(QDir::toNativeSeparators(folder), systemErrorText(file.errorString())));
    struct Detach {
        HttpClient &client;
        ~Detach() { client.setReceiveStream(nullptr); }
    } detach{client};
    client.setUrl(url);
    client.setReceiveStream(&file);
    try {
        client.get();
    } catch (const HttpError &error) {
        return {false, error.failureLine()};
    }
    if (!file.flush() || !file.seek(0))
        return {true, QString()};
    return {true, decodeText(file.readAll())};
}

} // namespace

AppUpdate::AppUpdate(OperatorPort &operatorPort, UpdateNotifier &notifier, AppUpdateSettings settings)
    : operator_(operatorPort)
    , notifier_(notifier)
    , settings_(std::move(settings)) {}

bool AppUpdate::checkForUpdate(bool silent) {
    HttpClient client(QStringLiteral("HttpCli1"));
    client.setProxy(settings_.proxyAddress);
    client.setProxyPort(settings_.proxyPort);
    client.addCaCertificates(caCertificates_);

    UpdateOffer offer;
    offer.fileSizeUnit = settings_.fileSizeUnit;
    offer.hashType = settings_.hashType;
    offer.proxyAddress = settings_.proxyAddress;
    offer.proxyPort = settings_.proxyPort;
    offer.caCertificates = caCertificates_;

    if (!settings_.updateFileUrl.isEmpty()) {
        const Fetched manifest = fetchText(client, settings_.updateFileUrl);
        if (manifest.ok)
            offer.manifest = readUpdateManifest(manifest.text, programSectionName());
        else
            offer.releaseNotes = manifest.text;
        if (offer.manifest.updatePageUrl.isEmpty())
            offer.manifest.updatePageUrl = settings_.updatePageUrl;
    }
    if (!offer.manifest.readmeFileUrl.isEmpty())
        offer.releaseNotes = fetchText(client, offer.manifest.readmeFileUrl).text;

    if (isNewerVersion(settings_.version, offer.manifest.version)) {
        notifier_.showOffer(offer);
        return true;
    }
    if (silent)
        return false;
    if (!offer.manifest.version.isEmpty() || offer.manifest.updatePageUrl.isEmpty())
        operator_.showInformation(noNewVersionText);
    else if (operator_.askYesNo(noNewVersionText + QLatin1Char('\n') + openWebsiteText))
        notifier_.openWebPage(offer.manifest.updatePageUrl);
    return false;
}

void AppUpdate::checkOnOperatorRequest(const QString &executablePath) {
    backUpProgramFile(executablePath);
    checkForUpdate(false);
}
