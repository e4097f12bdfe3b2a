#pragma once

#include "core/update/filedigest.h"
#include "core/update/filesize.h"
#include "core/update/releasesignature.h"
#include "core/update/updatemanifest.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <optional>

class OperatorPort;

// Where the update writes what it refused and why: one activity-log line each.
using UpdateLog = std::function<void(const QString &line)>;

// The fixed settings of the update component.
struct AppUpdateSettings {
    FileSizeUnit fileSizeUnit = FileSizeUnit::Auto;
    HashType hashType = HashType::None;
    QString proxyAddress; // empty: a direct connection
    QString proxyPort = QStringLiteral("80");
    QString updateFileUrl; // the manifest
    QString updatePageUrl; // web page offered when the manifest names none
    QString version;       // the running version, major.minor.release.build
    // The key whose signature a new build must carry; without one no build is installed.
    std::optional<ReleaseKey> releaseKey;
};

// A newer build, as the notification window shows it.
struct UpdateOffer {
    UpdateManifest manifest;
    // The text of the release-notes area: the notes, or the line that says why they could not be fetched.
    QString releaseNotes;
    FileSizeUnit fileSizeUnit = FileSizeUnit::Auto;
    HashType hashType = HashType::None;
    QString proxyAddress;
    QString proxyPort;
    // Trusted besides the system's authorities; the download client needs the same.
    QList<QSslCertificate> caCertificates;
    // What the download checks the build's signature against: the key, and the version it must exceed.
    std::optional<ReleaseKey> releaseKey;
    QString runningVersion;

    bool canDownload() const { return !manifest.downloadFileUrl.isEmpty(); }
};

// What the update check asks of the window side.
class UpdateNotifier {
public:
    virtual ~UpdateNotifier() = default;
    // Shows the notification window modally with the offer and returns when it has closed.
    virtual void showOffer(const UpdateOffer &offer) = 0;
    // Asks the desktop to open a web page; the outcome does not matter.
    virtual void openWebPage(const QString &url) = 0;
};

// The update component: fetches the manifest, compares versions and offers a newer build. It checks only
// when asked.
class AppUpdate {
public:
    AppUpdate(OperatorPort &operatorPort, UpdateNotifier &notifier, AppUpdateSettings settings);

    AppUpdateSettings &settings() { return settings_; }
    const AppUpdateSettings &settings() const { return settings_; }
    // Certificate authorities trusted besides the system's, for a private update server.
    void addCaCertificates(const QList<QSslCertificate> &certificates) { caCertificates_ += certificates; }
    void setLog(UpdateLog log) { log_ = std::move(log); }

    // Fetches the manifest and, when it announces a newer build, the release notes, and shows the offer.
    // Returns whether a newer build was found. Silent suppresses the "no new version" messages. A manifest
    // that cannot be fetched is a failure the operator is told about (unless silent) and the log names;
    // addresses in it other than https are refused with a log line. A build that cannot install updates
    // (packaged, or made without a release key) only says that a newer version exists and how to get it.
    // A failure other than HTTP (no temporary file, a file error) ends the check with RvxError.
    bool checkForUpdate(bool silent);

    // The operator's update command: a backup copy of the program file first (not for a packaged
    // install, which the package manager updates), then a check that speaks. A newer build is offered for
    // download only where it can be installed: not packaged, and the updater beside the program.
    void checkOnOperatorRequest(const QString &executablePath);

private:
    enum class Route { SelfUpdate, PackageManager, NoUpdater };

    // A newer build: the notification window, or why this program cannot install it.
    void present(const UpdateOffer &offer);
    void refuseNonHttps(UpdateManifest &manifest) const;
    void log(const QString &line) const;

    OperatorPort &operator_;
    UpdateNotifier &notifier_;
    AppUpdateSettings settings_;
    QList<QSslCertificate> caCertificates_;
    UpdateLog log_;
    Route route_ = Route::SelfUpdate;
};
