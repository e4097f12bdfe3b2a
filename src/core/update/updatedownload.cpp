/*
 * Runs one update download as a sequence inside run. It names the target, opens an AtomicFile,
 * asks the size with HEAD, streams the body through receive and commits. It then checks the
 * manifest digest and the release signature before handing the file over. While the body flows,
 * the client's docData signal drives showReceived and a one-second timer drives refreshTimes. The
 * cancel slot shares transferring_ and cancelled_ with receive and transfer. Any exit before the
 * commit leaves the AtomicFile uncommitted, and each failed check after it removes the file and
 * its signature through discardDamaged.
 */
#include "core/update/updatedownload.h"

#include "core/platform/atomicfile.h"
#include "core/platform/clock.h"
#include "core/platform/operatorport.h"
#include "core/platform/systemerror.h"
#include "core/update/downloadprogress.h"
#include "core/update/filedigest.h"
#include "core/update/handover.h"
#include "core/update/httperror.h"
#include "core/update/releasesignature.h"
#include "core/update/remotefile.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace {

// Progress signals take int: a negative count becomes 0, and anything above 2147483647 is held at
// that value.
int clampToInt(qint64 value) {
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

RvxError cannotName(const QString &url) {
    return RvxError(QStringLiteral("Kan het downloadbestand \"%1\" niet aanmaken: de map TempDownloads "
                                   "ontbreekt of de naam is geen geldige bestandsnaam.")
                        .arg(fileNameFromUrl(url)));
}

} // namespace

UpdateDownload::UpdateDownload(UpdateOffer offer, UpdateDownloadContext context, QObject *parent)
    : QObject(parent)
    , offer_(std::move(offer))
    , context_(std::move(context))
    , client_(QStringLiteral("HttpCli1")) {
    timer_.setObjectName(QStringLiteral("Timer1"));
    // The timer ticks once a second, so rate, elapsed and remaining time refresh once a second
    // during a transfer.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &UpdateDownload::refreshTimes);
    // Each docData signal from the client updates the received count while get runs.
    connect(&client_, &HttpClient::docData, this, &UpdateDownload::showReceived);
    client_.setProxy(offer_.proxyAddress);
    client_.setProxyPort(offer_.proxyPort);
    client_.addCaCertificates(offer_.caCertificates);
}

UpdateDownload::~UpdateDownload() = default;

void UpdateDownload::run() {
    const QString url = offer_.manifest.downloadFileUrl;
    const QString target = downloadTargetPath(context_.folders, url);
    // The bytes go to a temporary file beside the target, which gets the target's name only when the
    // whole build has arrived; every other way out discards it.
    if (target.isEmpty())
        throw cannotName(url);
    // Left uncommitted by every return before the commit below, including those for an unknown
    // size, a cancel and a failed transfer.
    AtomicFile file(target);
    client_.setUrl(url);

    emit fileNameChanged(fileNameFromUrl(url));
    emit positionChanged(0);
    // The HEAD request's status text goes out through statusChanged; a failed request yields 0.
    maximum_ = getRemoteFileSize(client_, [this](const QString &text) { emit statusChanged(text); });
    emit maximumChanged(maximum_);
    emit transferTextChanged(downloadprogress::transferText(0, maximum_, offer_.fileSizeUnit));
    emit cancelAllowedChanged(true);
    emit statusChanged(proxyStatusText());
    // A server that does not tell the size gets no download; the operator is not told either.
    if (maximum_ <= 0)
        return;

    if (!transfer(file))
        return;
    // Committed before the checks because fileMatchesManifest and verifyRelease read the file by
    // its final path. From here on a failure removes it through discardDamaged.
    file.commit();
    if (!fileMatchesManifest(target, offer_.hashType, offer_.manifest)) {
        discardDamaged(target, QStringLiteral("de controlesom uit Updates.txt klopt niet"));
        return;
    }
    if (const auto problem = signatureProblem(url, target)) {
        discardDamaged(target, *problem);
        return;
    }
    context_.operatorPort.showInformation(QStringLiteral("Vorta Dravel® LiveUpdate gaat nu starten"));
    // Reached only after both checks pass; the signature file stays beside the target for the
    // hand-over.
    context_.handOver(target);
}

bool UpdateDownload::transfer(AtomicFile &file) {
    bool succeeded = receive(file);
    // A cancel during get overrides whatever receive reported. cancel has already disabled
    // cancelling itself, so it is disabled here only for a transfer that was not cancelled.
    if (cancelled_)
        succeeded = false;
    else
        emit cancelAllowedChanged(false);
    // The bar is set to the full size on every outcome, cancelled and failed ones included.
    emit positionChanged(maximum_);
    return succeeded;
}

bool UpdateDownload::receive(AtomicFile &file) {
    // Also when a write failure leaves with RvxError: the timer stops and the file is let go.
    struct EndOfTransfer {
        UpdateDownload &download;
        // Runs on return and on a thrown RvxError alike, so the client never keeps the device of a
        // file that is going away.
        ~EndOfTransfer() {
            download.transferring_ = false;
            download.timer_.stop();
            download.client_.setReceiveStream(nullptr);
        }
    } endOfTransfer{*this};
    // The client writes the body straight into the temporary file's device.
    client_.setReceiveStream(&file.device());
    // Reset for each transfer, so an earlier cancel does not mark this one.
    cancelled_ = false;
    transferring_ = true;
    // refreshTimes measures from this moment on each timer tick.
    startTime_ = context_.clock.now();
    timer_.start();
    emit transferStarted();
    try {
        client_.get();
    } catch (const HttpError &error) {
        // An HTTP failure is reported on the status line only and ends the download without an
        // operator message.
        emit statusChanged(error.failureLine());
        return false;
    }
    // The file position counts the bytes actually written, which can differ from the announced
    // size.
    const qint64 written = file.device().pos();
    emit transferTextChanged(downloadprogress::transferText(written, maximum_, offer_.fileSizeUnit));
    emit positionChanged(clampToInt(written));
    return true;
}

void UpdateDownload::cancel() {
    // Ignored outside a transfer and after a confirmed cancel; a No answer leaves the transfer
    // running and the question can be asked again.
    if (!transferring_ || cancelled_)
        return;
    if (!context_.operatorPort.askYesNo(QStringLiteral("Deze software update afbreken?")))
        return;
    // abort stops the running get; close may throw, and that exception is ignored below.
    client_.abort();
    try {
        client_.close();
    } catch (const RvxError &) {
        // The transfer is being thrown away; how its connection ends does not matter.
    }
    // Set after the connection is ended; transfer reads it once get returns and turns the result
    // into a failure.
    cancelled_ = true;
    emit cancelAllowedChanged(false);
    timer_.stop();
    context_.operatorPort.showError(QStringLiteral("De software update werd afgebroken."));
}

void UpdateDownload::showReceived() {
    const qint64 received = client_.receivedCount();
    // Without a known size no transfer text is shown, only the position.
    if (maximum_ > 0)
        emit transferTextChanged(downloadprogress::transferText(received, maximum_, offer_.fileSizeUnit));
    emit positionChanged(clampToInt(received));
}

void UpdateDownload::refreshTimes() {
    // Measured on the full date and time, so that a download across midnight does not count backwards.
    const qint64 seconds = qAbs(startTime_.msecsTo(context_.clock.now())) / 1000;
    const qint64 received = client_.receivedCount();
    emit rateChanged(downloadprogress::rateText(received, seconds, offer_.fileSizeUnit));
    emit elapsedChanged(downloadprogress::clockText(seconds));
    // When remainingSeconds gives nothing, the remaining time is left as it was.
    if (const auto remaining = downloadprogress::remainingSeconds(received, maximum_, seconds))
        emit remainingChanged(downloadprogress::clockText(*remaining));
}

// Only a build signed with the release key is installed: the digests come from the same server as the file
// and prove nothing against one that lies.
std::optional<QString> UpdateDownload::signatureProblem(const QString &url, const QString &target) {
    if (!offer_.releaseKey)
        return QStringLiteral("deze uitgave heeft geen sleutel om updates te controleren");
    // A separate client leaves the main client's stream and state untouched; it gets the same
    // proxy, port and certificates.
    HttpClient client(QStringLiteral("HttpCli1"));
    client.setProxy(offer_.proxyAddress);
    client.setProxyPort(offer_.proxyPort);
    client.addCaCertificates(offer_.caCertificates);
    client.setUrl(signatureFileOf(url));
    try {
        // The signature is fetched into an AtomicFile beside the target, under signatureFileOf's
        // name, because verifyRelease reads it from there.
        AtomicFile signature(signatureFileOf(target));
        client.setReceiveStream(&signature.device());
        client.get();
        client.setReceiveStream(nullptr);
        // A response outside 200–299, such as 404, returns before the commit, so an error page
        // never becomes the signature file.
        if (client.statusCode() < 200 || client.statusCode() > 299)
            return QStringLiteral("de handtekening kon niet worden opgehaald: Mislukt: %1")
                .arg(client.statusCode());
        signature.commit();
        // The manifest version is passed as the announced version, so the signed comment must name
        // exactly the version the manifest offered.
        verifyRelease(target, *offer_.releaseKey, offer_.runningVersion, offer_.manifest.version);
    } catch (const HttpError &error) {
        return QStringLiteral("de handtekening kon niet worden opgehaald: ") + error.failureLine();
    } catch (const ReleaseRejected &rejected) {
        return rejected.message();
    } catch (const RvxError &error) {
        return QStringLiteral("de handtekening kon niet worden opgeslagen: ") + error.message();
    }
    return std::nullopt;
}

void UpdateDownload::discardDamaged(const QString &target, const QString &reason) {
    if (context_.log)
        context_.log(QStringLiteral(" - ERR: Update: de download is beschadigd: ") + reason);
    context_.operatorPort.showError(QStringLiteral("De download is beschadigd."));
    // The build and its signature file are both removed.
    QFile::remove(target);
    QFile::remove(signatureFileOf(target));
}

QString UpdateDownload::proxyStatusText() const {
    if (offer_.proxyAddress.isEmpty())
        return QStringLiteral("Download bestand");
    return QStringLiteral("Download bestand via proxy server (%1:%2)")
        .arg(offer_.proxyAddress, offer_.proxyPort);
}
