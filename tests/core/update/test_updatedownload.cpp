/*
 * Runs the whole update download against a local test server and a fixture that records what the
 * operator is shown, what is logged, which files stay in TempDownloads and which file is handed
 * over. Each test serves the build and, where needed, its .minisig signature, builds an offer with
 * offerOf, runs UpdateDownload::run to the end and then checks those records and the server's
 * requests. There are three outcomes. A checked file is handed over with the start message. A
 * failed check shows the damaged message and leaves no file behind. A stop before or during the
 * transfer shows the operator nothing. QSignalSpy and connected lambdas watch the signals, and the
 * lambdas also stand in for the operator's button and for the clock.
 */
#include "core/platform/rvxerror.h"
#include "core/update/downloadprogress.h"
#include "core/update/updatedownload.h"
#include "downloadfixture.h"
#include "testhttpserver.h"

#include <QSignalSpy>
#include <QTest>

// The download of a new build, without its window: what arrives in "TempDownloads", what the operator is
// told, and when the program is handed over to the updater.
class TestUpdateDownload : public QObject {
    Q_OBJECT

private slots:
    void verification_data();
    void verification();
    void signatureDecides_data();
    void signatureDecides();
    void nothingTransferred_data();
    void nothingTransferred();
    void transferFailureDiscardsTheFile();
    void targetCannotBeCreated_data();
    void targetCannotBeCreated();
    void cancel_data();
    void cancel();
    void progressAndTimes();
    void viaProxy();
};

namespace {

// These are the exact entries the fake operator records, each with its kind in front; the tests
// compare the whole shown list against them.
const QString startingUpdater = QStringLiteral("info: Vorta Dravel® LiveUpdate gaat nu starten");
const QString askCancel = QStringLiteral("question: Deze software update afbreken?");
const QString cancelled = QStringLiteral("error: De software update werd afgebroken.");
const QString damaged = QStringLiteral("error: De download is beschadigd.");

// Builds a body of the given size that repeats a to z, so the file on disk can be compared byte
// for byte with the one served.
QByteArray pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

void TestUpdateDownload::verification_data() {
    QTest::addColumn<int>("hashType");
    QTest::addColumn<QString>("digestField");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<bool>("handedOver");
    // A null string leaves the offer's digests as offerOf set them, so the rows that expect a
    // hand-over depend on the digests offerOf supplies for the served file.
    const QString unchanged;
    // With no hash type the digests are not checked, so setting all three to 00 still hands the
    // file over.
    QTest::newRow("none, digests ignored") << int(HashType::None) << "all"
                                           << "00" << true;
    QTest::newRow("crc32") << int(HashType::CRC32) << unchanged << unchanged << true;
    QTest::newRow("md5") << int(HashType::MD5) << unchanged << unchanged << true;
    QTest::newRow("sha1") << int(HashType::SHA1) << unchanged << unchanged << true;
    // This row expects a SHA-1 digest written in lower case to fail the check.
    QTest::newRow("sha1 in lower case") << int(HashType::SHA1) << "sha1"
                                        << "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12" << false;
    QTest::newRow("crc32 of another file") << int(HashType::CRC32) << "crc32"
                                           << "414FA338" << false;
    // An empty digest for the chosen type counts as a mismatch, not as nothing to check.
    QTest::newRow("md5 missing in the manifest") << int(HashType::MD5) << "md5"
                                                 << "" << false;
}

void TestUpdateDownload::verification() {
    QFETCH(int, hashType);
    QFETCH(QString, digestField);
    QFETCH(QString, digest);
    QFETCH(bool, handedOver);
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/files/setup.exe", TestReply::withBody(quickBrownFox));
    server.serve("/files/setup.exe.minisig", TestReply::withBody(releaseSignatureOf(quickBrownFox)));
    DownloadFixture fixture;
    UpdateOffer offer = offerOf(server.url(QStringLiteral("/files/setup.exe")), HashType(hashType));
    // digestField picks which manifest digest is overwritten; "all" writes the same value into
    // each of the three.
    if (digestField == u"all" || digestField == u"crc32")
        offer.manifest.crc32Hash = digest;
    if (digestField == u"all" || digestField == u"md5")
        offer.manifest.md5Hash = digest;
    if (digestField == u"all" || digestField == u"sha1")
        offer.manifest.sha1Hash = digest;

    UpdateDownload download(offer, fixture.context());
    download.run();

    const QString target = fixture.downloadPath(QStringLiteral("setup.exe"));
    if (handedOver) {
        QCOMPARE(fixture.operatorPort.shown, QStringList{startingUpdater});
        QCOMPARE(fixture.handedOver, QStringList{target});
        // After a hand-over both the build and its signature file remain in TempDownloads.
        QCOMPARE(fixture.downloads(),
                 (QStringList{QStringLiteral("setup.exe"), QStringLiteral("setup.exe.minisig")}));
        QCOMPARE(fixture.folder.read(QStringLiteral("TempDownloads/setup.exe")), quickBrownFox);
    } else {
        QCOMPARE(fixture.operatorPort.shown, QStringList{damaged});
        QCOMPARE(fixture.handedOver, QStringList());
        QCOMPARE(fixture.downloads(), QStringList());
    }
}

// The digests come from the same server as the file; only the release key's signature makes a build
// trusted.
void TestUpdateDownload::signatureDecides_data() {
    QTest::addColumn<TestReply>("signature");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QString>("reason"); // empty: handed over
    // reason is a fragment of the single log line written on a rejection. Every row uses SHA-1
    // with the digests as offerOf sets them, so the signature alone decides the outcome.
    QTest::newRow("signed release") << TestReply::withBody(releaseSignatureOf(quickBrownFox)) << true << "";
    QTest::newRow("no signature published")
        << TestReply::withBody("gone", 404, "Not Found") << true << "kon niet worden opgehaald: Mislukt: 404";
    QTest::newRow("signature of another file")
        << TestReply::withBody(releaseSignatureOf("another build")) << true << "hoort niet bij dit bestand";
    QTest::newRow("not a signature") << TestReply::withBody("<html>moved</html>") << true << "minisign";
    // With the release key removed from the offer, even a valid signature cannot be checked, and
    // the build is rejected.
    QTest::newRow("build without release key")
        << TestReply::withBody(releaseSignatureOf(quickBrownFox)) << false << "geen sleutel";
}

void TestUpdateDownload::signatureDecides() {
    QFETCH(TestReply, signature);
    QFETCH(bool, keyed);
    QFETCH(QString, reason);
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/setup.exe", TestReply::withBody(quickBrownFox));
    server.serve("/setup.exe.minisig", signature);
    DownloadFixture fixture;
    UpdateOffer offer = offerOf(server.url(QStringLiteral("/setup.exe")), HashType::SHA1);
    if (!keyed)
        offer.releaseKey.reset();
    UpdateDownload download(offer, fixture.context());

    download.run();

    if (reason.isEmpty()) {
        QCOMPARE(fixture.handedOver, QStringList{fixture.downloadPath(QStringLiteral("setup.exe"))});
        // A trusted build writes nothing to the log.
        QCOMPARE(fixture.logged, QStringList());
        return;
    }
    QCOMPARE(fixture.operatorPort.shown, QStringList{damaged});
    QCOMPARE(fixture.handedOver, QStringList());
    QCOMPARE(fixture.downloads(), QStringList());
    QCOMPARE(fixture.logged.size(), 1);
    // The log line starts with a fixed prefix followed by the reason. It is passed to QVERIFY2 so
    // that a failed check prints it.
    QVERIFY2(fixture.logged[0].startsWith(u" - ERR: Update: de download is beschadigd: "),
             qPrintable(fixture.logged[0]));
    QVERIFY2(fixture.logged[0].contains(reason), qPrintable(fixture.logged[0]));
}

void TestUpdateDownload::nothingTransferred_data() {
    QTest::addColumn<TestReply>("reply");
    // Each row makes the size query give 0: an empty body, no Content-Length, a 404, or a length
    // beyond the int range.
    QTest::newRow("size 0") << TestReply::withBody({});
    QTest::newRow("size not announced") << TestReply::chunked({quickBrownFox});
    QTest::newRow("size query answered 404") << TestReply::withBody("missing", 404, "Not Found");
    QTest::newRow("size above 2147483647")
        << TestReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n");
}

void TestUpdateDownload::nothingTransferred() {
    QFETCH(TestReply, reply);
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/setup.exe", reply);
    DownloadFixture fixture;
    UpdateDownload download(offerOf(server.url(QStringLiteral("/setup.exe"))), fixture.context());
    QSignalSpy started(&download, &UpdateDownload::transferStarted);

    download.run();

    // A size of 0 ends the download after the HEAD request: no transfer starts, no second request
    // is sent, and the operator sees nothing.
    QCOMPARE(started.count(), 0);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().constFirst().startsWith("HEAD /setup.exe "));
    QCOMPARE(fixture.operatorPort.shown, QStringList());
    QCOMPARE(fixture.handedOver, QStringList());
    // Not even an empty file stays behind.
    QCOMPARE(fixture.downloads(), QStringList());
}

void TestUpdateDownload::transferFailureDiscardsTheFile() {
    // The size query learns 1000 bytes; the transfer then ends after 400.
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/setup.exe",
                 TestReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + pattern(400)));
    DownloadFixture fixture;
    UpdateDownload download(offerOf(server.url(QStringLiteral("/setup.exe"))), fixture.context());
    QSignalSpy status(&download, &UpdateDownload::statusChanged);
    QSignalSpy started(&download, &UpdateDownload::transferStarted);

    download.run();

    // Unlike the size-0 cases the transfer does start here, yet the partial file is removed and
    // the operator is shown nothing.
    QCOMPARE(started.count(), 1);
    QVERIFY2(status.constLast().constFirst().toString().startsWith(u"Mislukt: 404 "),
             qPrintable(status.constLast().constFirst().toString()));
    QCOMPARE(fixture.operatorPort.shown, QStringList());
    QCOMPARE(fixture.handedOver, QStringList());
    QCOMPARE(fixture.downloads(), QStringList());
}

void TestUpdateDownload::targetCannotBeCreated_data() {
    QTest::addColumn<bool>("withTempDownloads");
    QTest::addColumn<QString>("path");
    // Each row makes the target in TempDownloads impossible: either the folder is missing, or the
    // URL path gives no usable file name.
    QTest::newRow("no TempDownloads folder") << false << "/setup.exe";
    QTest::newRow("query in the name") << true << "/setup.exe?x=1";
    QTest::newRow("no name") << true << "/files/";
}

void TestUpdateDownload::targetCannotBeCreated() {
    QFETCH(bool, withTempDownloads);
    QFETCH(QString, path);
    TestHttpServer server;
    QVERIFY(server.start());
    DownloadFixture fixture(withTempDownloads);
    UpdateDownload download(offerOf(server.url(path)), fixture.context());

    // run throws RvxError here instead of telling the operator, and its message names
    // TempDownloads.
    try {
        download.run();
        QFAIL("the download ran without a file to write to");
    } catch (const RvxError &error) {
        QVERIFY2(error.message().contains(u"TempDownloads"), qPrintable(error.message()));
    }
    // The target is checked before any request, so the server sees none.
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(fixture.operatorPort.shown, QStringList());
    QCOMPARE(fixture.handedOver, QStringList());
    QCOMPARE(fixture.downloads(), QStringList());
}

void TestUpdateDownload::cancel_data() {
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("afterLastByte");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("no: the transfer goes on")
        << false << false << QStringList{askCancel, startingUpdater} << true;
    QTest::newRow("yes, halfway") << true << false << QStringList{askCancel, cancelled} << false;
    QTest::newRow("yes, after the last byte") << true << true << QStringList{askCancel, cancelled} << false;
}

void TestUpdateDownload::cancel() {
    QFETCH(bool, answerYes);
    QFETCH(bool, afterLastByte);
    QFETCH(QStringList, shown);
    QFETCH(bool, handedOver);
    const QByteArray body = pattern(40000);
    TestHttpServer server;
    QVERIFY(server.start());
    // The body arrives in four blocks of 10000 bytes, 50 ms apart, so positionChanged fires while
    // the transfer is still going.
    server.serve("/setup.exe", TestReply::slow(body, 4, 50));
    server.serve("/setup.exe.minisig", TestReply::withBody(releaseSignatureOf(body)));
    DownloadFixture fixture;
    // The fake operator gives this single queued answer to the cancel question.
    fixture.operatorPort.yesNoAnswers = {answerYes};
    UpdateDownload download(offerOf(server.url(QStringLiteral("/setup.exe"))), fixture.context());
    QSignalSpy cancelAllowed(&download, &UpdateDownload::cancelAllowedChanged);
    // The operator presses the cancel button as a block arrives: the first one, or the last.
    bool pressed = false;
    int positionAtCancel = 0;
    connect(&download, &UpdateDownload::positionChanged, this, [&](int position) {
        // Position 0 is skipped so that the press comes with a real block. In the after-last-byte
        // row the press waits until all 40000 bytes are in.
        if (pressed || position == 0 || (afterLastByte && position < body.size()))
            return;
        pressed = true;
        // cancel is called from inside the positionChanged handler, while run is still running.
        download.cancel();
        positionAtCancel = position;
    });

    download.run();

    QVERIFY(pressed);
    // In the halfway rows the press must come before the last block has arrived.
    QVERIFY(afterLastByte || positionAtCancel < body.size());
    QCOMPARE(fixture.operatorPort.shown, shown);
    // Cancelling is first allowed and finally disallowed, whatever the answer.
    QCOMPARE(cancelAllowed.constFirst().constFirst().toBool(), true);
    QCOMPARE(cancelAllowed.constLast().constFirst().toBool(), false);
    if (handedOver) {
        QCOMPARE(fixture.handedOver, QStringList{fixture.downloadPath(QStringLiteral("setup.exe"))});
        QCOMPARE(fixture.folder.read(QStringLiteral("TempDownloads/setup.exe")), body);
    } else {
        QCOMPARE(fixture.handedOver, QStringList());
        QCOMPARE(fixture.downloads(), QStringList());
    }
}

void TestUpdateDownload::progressAndTimes() {
    // Three blocks of 1000 bytes, 700 ms apart, so that the one-second timer ticks during the transfer.
    const QByteArray body = pattern(3000);
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/files/setup.exe", TestReply::slow(body, 3, 700));
    server.serve("/files/setup.exe.minisig", TestReply::withBody(releaseSignatureOf(body)));
    DownloadFixture fixture;
    UpdateDownload download(offerOf(server.url(QStringLiteral("/files/setup.exe"))), fixture.context());
    QSignalSpy fileName(&download, &UpdateDownload::fileNameChanged);
    QSignalSpy status(&download, &UpdateDownload::statusChanged);
    QSignalSpy maximum(&download, &UpdateDownload::maximumChanged);
    QSignalSpy transferText(&download, &UpdateDownload::transferTextChanged);
    QSignalSpy elapsed(&download, &UpdateDownload::elapsedChanged);
    // Whatever the wall clock does, the download believes three seconds pass at once.
    connect(&download, &UpdateDownload::transferStarted, this, [&] { fixture.clock.advanceMs(3000); });
    int received = 0;
    // received keeps the latest position, so each rate and remaining text is paired with the byte
    // count it was computed for.
    connect(&download, &UpdateDownload::positionChanged, this, [&](int position) { received = position; });
    QList<QPair<int, QString>> rates;
    QList<QPair<int, QString>> remaining;
    connect(&download, &UpdateDownload::rateChanged, this, [&](const QString &text) {
        rates.append({received, text});
    });
    connect(&download, &UpdateDownload::remainingChanged, this, [&](const QString &text) {
        remaining.append({received, text});
    });

    download.run();

    QCOMPARE(fileName.constFirst().constFirst().toString(), QStringLiteral("setup.exe"));
    // The first status is the size search and the last is the download itself.
    QCOMPARE(status.constFirst().constFirst().toString(), QStringLiteral("Zoek naar bestandsinformatie"));
    QCOMPARE(status.constLast().constFirst().toString(), QStringLiteral("Download bestand"));
    // The maximum is the size learned from the HEAD query, and the transfer text runs from 0 of
    // 3000 to 3000 of 3000.
    QCOMPARE(maximum.constFirst().constFirst().toInt(), 3000);
    QCOMPARE(transferText.constFirst().constFirst().toString(),
             downloadprogress::transferText(0, 3000, FileSizeUnit::Auto));
    QCOMPARE(transferText.constLast().constFirst().toString(),
             downloadprogress::transferText(3000, 3000, FileSizeUnit::Auto));
    QCOMPARE(received, 3000);

    QVERIFY(!rates.isEmpty());
    for (const auto &[at, text] : rates)
        QCOMPARE(text, downloadprogress::rateText(at, 3, FileSizeUnit::Auto));
    // The elapsed time comes from the fake clock, so it reads 00:00:03 whatever the real time
    // taken.
    QCOMPARE(elapsed.constFirst().constFirst().toString(), QStringLiteral("00:00:03"));
    for (const auto &[at, text] : remaining)
        QCOMPARE(text, downloadprogress::clockText((3000 - at) * 3 / at));
    QCOMPARE(fixture.handedOver.size(), 1);
}

void TestUpdateDownload::viaProxy() {
    DownloadFixture fixture;
    TestProxy proxy(fixture.folder.path());
    QVERIFY(proxy.isRunning());
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/setup.exe", TestReply::withBody(quickBrownFox));
    server.serve("/setup.exe.minisig", TestReply::withBody(releaseSignatureOf(quickBrownFox)));
    UpdateOffer offer = offerOf(server.url(QStringLiteral("/setup.exe")), HashType::MD5);
    // The offer holds the proxy address and port as strings; the port is the running test proxy's.
    offer.proxyAddress = QStringLiteral("127.0.0.1");
    offer.proxyPort = QString::number(proxy.port());
    UpdateDownload download(offer, fixture.context());
    QSignalSpy status(&download, &UpdateDownload::statusChanged);

    download.run();

    // With a proxy set, the last status names its address and port.
    QCOMPARE(status.constLast().constFirst().toString(),
             QStringLiteral("Download bestand via proxy server (127.0.0.1:%1)").arg(proxy.port()));
    QCOMPARE(fixture.handedOver.size(), 1);
    // The file arrives in TempDownloads unchanged after passing through the proxy.
    QCOMPARE(fixture.folder.read(QStringLiteral("TempDownloads/setup.exe")), quickBrownFox);
}

QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "test_updatedownload.moc"
