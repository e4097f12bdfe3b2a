#include "core/update/appupdate.h"

#include "core/platform/operatorport.h"
#include "core/platform/paths.h"
#include "core/platform/systemerror.h"
#include "core/platform/textdecoding.h"
#include "core/update/handover.h"
#include "core/update/httpclient.h"
#include "core/update/httperror.h"
#include "core/update/logtext.h"
#include "core/update/profilereader.h"
#include "core/update/programbackup.h"
#include "core/update/programsection.h"
#include "core/update/updatepolicy.h"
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
    int statusCode = 0;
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
        return {true, QString(), client.statusCode()};
    return {true, decodeText(file.readAll()), client.statusCode()};
}

// The manifest counts only when the server answered it with success; a 401 or 407 page is no manifest.
std::optional<QString> manifestFailure(const Fetched &manifest) {
    if (!manifest.ok)
        return manifest.text;
    if (manifest.statusCode < 200 || manifest.statusCode > 299)
        return QStringLiteral("Mislukt: %1").arg(manifest.statusCode);
    return std::nullopt;
}

QString checkFailedText(const QString &reason) {
    return QStringLiteral("De controle op een nieuwe versie is mislukt (%1). Probeer het later opnieuw; "
                          "blijft dit zo, controleer dan de verbinding met de updateserver.")
        .arg(reason);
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
    offer.releaseKey = settings_.releaseKey;
    offer.runningVersion = settings_.version;

    if (!settings_.updateFileUrl.isEmpty()) {
        // Whoever can break the connection to the update server must not be able to pass that off as
        // "no new version": a bridge would then never learn of an update.
        const Fetched manifest = fetchText(client, settings_.updateFileUrl);
        if (const auto failure = manifestFailure(manifest)) {
            log(QStringLiteral(" - ERR: Update: de controle op een nieuwe versie is mislukt: ") + *failure);
            if (!silent)
                operator_.showError(checkFailedText(*failure));
            return false;
        }
        offer.manifest = readUpdateManifest(manifest.text, programSectionName());
        if (offer.manifest.updatePageUrl.isEmpty())
            offer.manifest.updatePageUrl = settings_.updatePageUrl;
        refuseNonHttps(offer.manifest);
    }
    if (!offer.manifest.readmeFileUrl.isEmpty())
        offer.releaseNotes = fetchText(client, offer.manifest.readmeFileUrl).text;

    if (isNewerVersion(settings_.version, offer.manifest.version)) {
        present(offer);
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

void AppUpdate::present(const UpdateOffer &offer) {
    const QString version = offer.manifest.version;
    if (route_ == Route::PackageManager) {
        operator_.showInformation(
            QStringLiteral("Versie %1 is beschikbaar. Dit programma is als pakket geïnstalleerd en wordt "
                           "bijgewerkt via de pakketbeheerder (apt): sudo apt update && sudo apt upgrade")
                .arg(version));
        return;
    }
    if (route_ == Route::NoUpdater) {
        log(QStringLiteral(" - ERR: Update: het updateprogramma %1 staat niet naast het programma")
                .arg(updaterProgramName()));
        operator_.showInformation(
            QStringLiteral("Versie %1 is beschikbaar, maar het updateprogramma %2 staat niet naast dit "
                           "programma. Installeer de nieuwe versie met de hand.")
                .arg(version, updaterProgramName()));
        return;
    }
    if (!offer.releaseKey) {
        log(QStringLiteral(" - ERR: Update: deze uitgave heeft geen sleutel om updates te controleren"));
        operator_.showInformation(
            QStringLiteral("Versie %1 is beschikbaar, maar deze uitgave van het programma kan geen updates "
                           "installeren: er is bij het bouwen geen sleutel ingesteld om ze te controleren. "
                           "Installeer de nieuwe versie met de hand.")
                .arg(version));
        return;
    }
    notifier_.showOffer(offer);
}

// A plain "http://" download could be swapped on the way, a "file://" page would open a local file: only
// https addresses of the update server are used.
void AppUpdate::refuseNonHttps(UpdateManifest &manifest) const {
    const auto refuse = [this](QString &url, QStringView key) {
        if (url.isEmpty() || isHttpsAddress(url))
            return;
        log(QStringLiteral(" - ERR: Update: het adres bij %1 gebruikt geen https en wordt niet gebruikt: %2")
                .arg(key, logSafeText(url)));
        url.clear();
    };
    refuse(manifest.downloadFileUrl, u"DownloadFileURL");
    refuse(manifest.readmeFileUrl, u"ReadmeFileURL");
    refuse(manifest.updatePageUrl, u"UpdatePageURL");
}

void AppUpdate::log(const QString &line) const {
    if (log_)
        log_(line);
}

void AppUpdate::checkOnOperatorRequest(const QString &executablePath) {
    const QString programFolder = QFileInfo(executablePath).absolutePath();
    if (isPackagedInstall(executablePath)) {
        route_ = Route::PackageManager;
    } else {
        backUpProgramFile(executablePath);
        // Without it a download would end the bridge and nothing would start again.
        const bool updaterThere =
            QFileInfo(updaterLaunch(ProgramFolders(programFolder), {}).program).isExecutable();
        route_ = updaterThere ? Route::SelfUpdate : Route::NoUpdater;
    }
    checkForUpdate(false);
}
