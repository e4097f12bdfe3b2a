/*
 * Provides the shared pieces of the download tests: a fixture whose context records hand-overs and
 * log lines into lists, a ready-made offer, and a signature over any content. One minisign key
 * pair is made on first use in a temporary folder and kept for the rest of the process. Every
 * offer from offerOf and every signature from releaseSignatureOf use that same pair, so the
 * offer's release key verifies those signatures.
 */
#include "downloadfixture.h"

#include "releasesigner.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// folder is declared before signer, so the folder exists when the signer makes its key pair inside
// it; swapping the two members would hand the signer a folder not yet constructed.
struct TestRelease {
    QTemporaryDir folder;
    ReleaseSigner signer{folder.path()};
};

// The function-local static makes the key pair once, on the first call; its folder stays until the
// process ends.
const TestRelease &testRelease() {
    static const TestRelease release;
    return release;
}

} // namespace

const QByteArray quickBrownFox = "The quick brown fox jumps over the lazy dog";

DownloadFixture::DownloadFixture(bool withTempDownloads) {
    if (withTempDownloads)
        folder.mkdir(QStringLiteral("TempDownloads"));
}

UpdateDownloadContext DownloadFixture::context() {
    // The file is appended before onHandOver runs, so the callback already finds it in handedOver.
    const auto record = [this](const QString &file) {
        handedOver.append(file);
        if (onHandOver)
            onHandOver();
    };
    return {ProgramFolders(folder.path()), operatorPort, clock, record, [this](const QString &line) {
                logged.append(line);
            }};
}

QStringList DownloadFixture::downloads() const {
    // QDir::Hidden also lists dot-named files, so a temporary download whose name starts with a
    // dot is still counted.
    return QDir(folder.path(QStringLiteral("TempDownloads"))).entryList(QDir::Files | QDir::Hidden);
}

QString DownloadFixture::downloadPath(const QString &name) const {
    return QDir(folder.path(QStringLiteral("TempDownloads"))).filePath(name);
}

UpdateOffer offerOf(const QString &url, HashType hashType) {
    UpdateOffer offer;
    offer.manifest.version = QStringLiteral("9.0.0.5");
    offer.manifest.downloadFileUrl = url;
    offer.manifest.crc32Hash = QStringLiteral("414FA339");
    offer.manifest.md5Hash = QStringLiteral("9E107D9D372BB6826BD81D3542A419D6");
    offer.manifest.sha1Hash = QStringLiteral("2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12");
    offer.hashType = hashType;
    offer.releaseKey = testRelease().signer.key();
    offer.runningVersion = QStringLiteral("9.0.0.4");
    return offer;
}

QByteArray releaseSignatureOf(const QByteArray &content) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("release"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        qFatal("cannot write the release");
    out.close();
    // sign writes the signature under signatureFileOf's name beside the file, which is read back
    // here; the temporary folder and both files go when this function returns.
    testRelease().signer.sign(file, QStringLiteral("DravelRVX 9.0.0.5"));
    QFile signature(signatureFileOf(file));
    if (!signature.open(QIODevice::ReadOnly))
        qFatal("no signature");
    return signature.readAll();
}
