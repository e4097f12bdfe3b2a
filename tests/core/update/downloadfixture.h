#pragma once

#include "core/update/appupdate.h"
#include "core/update/updatedownload.h"
#include "fakeclock.h"
#include "fakeoperator.h"
#include "testfolder.h"

// A program folder with its "TempDownloads", the operator, the clock, and the hand-overs asked for.
class DownloadFixture {
public:
    explicit DownloadFixture(bool withTempDownloads = true);

    UpdateDownloadContext context();
    // The files in "TempDownloads", temporary ones included.
    QStringList downloads() const;
    QString downloadPath(const QString &name) const;

    TestFolder folder;
    FakeOperator operatorPort;
    FakeClock clock;
    QStringList handedOver;
    QStringList logged;
    // Runs as a hand-over is asked for, while the download window is still there.
    std::function<void()> onHandOver;
};

// The text whose digests everybody knows: CRC-32 414FA339, MD5 9E107D9D..., SHA-1 2FD4E1C6....
extern const QByteArray quickBrownFox;

// An offer of version 9.0.0.5 of the file at `url` to a bridge of 9.0.0.4, checked by `hashType` against
// the digests of quickBrownFox, and by the signature of the tests' release key.
UpdateOffer offerOf(const QString &url, HashType hashType = HashType::None);

// The minisign signature of `content` by the tests' release key, as the server publishes it beside the
// file: a release of version 9.0.0.5.
QByteArray releaseSignatureOf(const QByteArray &content);
