#pragma once

#include "core/platform/paths.h"
#include "core/update/appupdate.h"
#include "core/update/httpclient.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class Clock;
class OperatorPort;
class AtomicFile;

// Ends the program and then starts the updater with the downloaded file.
using HandOverRequest = std::function<void(const QString &downloadedFile)>;

// What a download needs besides the offer: where the program lives, the operator, the time, the way
// out of the program once a verified build is ready, and the log that says why a build was refused.
struct UpdateDownloadContext {
    ProgramFolders folders;
    OperatorPort &operatorPort;
    const Clock &clock;
    HandOverRequest handOver;
    UpdateLog log = {};
};

// One download of a new build into "TempDownloads": it learns the size, fetches the file while it reports
// progress, rate and times, lets the operator cancel, checks the digest the offer asks for and the release
// signature published beside the file (its URL with ".minisig"), and hands a good file over with its
// signature beside it. A file that is not handed over never stays behind. It shows nothing itself except the
// operator's boxes; the download window shows what it reports.
class UpdateDownload : public QObject {
    Q_OBJECT

public:
    UpdateDownload(UpdateOffer offer, UpdateDownloadContext context, QObject *parent = nullptr);
    ~UpdateDownload() override;

    // The whole download, verification and hand-over; returns when all of it is done. Throws RvxError
    // when the target file cannot be created or written.
    void run();
    bool isTransferring() const { return transferring_; }

public slots:
    // The operator's cancel: asks first, and on Yes ends the transfer and discards the file.
    void cancel();

signals:
    void fileNameChanged(const QString &name);
    void statusChanged(const QString &text);
    void maximumChanged(int maximum);
    void positionChanged(int position);
    void transferTextChanged(const QString &text);
    void rateChanged(const QString &text);
    void elapsedChanged(const QString &text);
    void remainingChanged(const QString &text);
    void cancelAllowedChanged(bool allowed);
    // The bytes start to flow: time to show the window.
    void transferStarted();

private:
    bool transfer(AtomicFile &file);
    bool receive(AtomicFile &file);
    void showReceived();
    void refreshTimes();
    QString proxyStatusText() const;
    std::optional<QString> signatureProblem(const QString &url, const QString &target);
    void discardDamaged(const QString &target, const QString &reason);

    UpdateOffer offer_;
    UpdateDownloadContext context_;
    HttpClient client_;
    QTimer timer_;
    QDateTime startTime_;
    qint32 maximum_ = 0;
    bool transferring_ = false;
    bool cancelled_ = false;
};
