/*
 * Tests AppUpdate's check for a newer build against a local HTTP or HTTPS server. It checks which
 * manifests lead to an offer, which messages the operator sees, which pages open, and that no
 * temporary file outlives a check. A recording notifier and a fake operator take the window's
 * place, and the process's temporary folder is moved into the test folder so that leftovers can be
 * counted. Further cases cover release notes, TLS trust through added authority certificates,
 * refusal of non-https addresses from a manifest, builds that cannot install an update, program
 * backups and the configured defaults.
 */
#include "core/platform/rvxerror.h"
#include "core/update/appupdate.h"
#include "core/update/programbackup.h"
#include "core/update/updateconfig.h"
#include "fakeoperator.h"
#include "testfolder.h"
#include "testhttpserver.h"

#include <QDir>
#include <QTest>

namespace {

// The window side, recorded.
class RecordingNotifier final : public UpdateNotifier {
public:
    void showOffer(const UpdateOffer &offer) override { offers.append(offer); }
    void openWebPage(const QString &url) override { openedPages.append(url); }

    QList<UpdateOffer> offers;
    QStringList openedPages;
};

// The expected operator messages are compared whole against what FakeOperator records in shown.
const QString noNewVersion = QStringLiteral("info: Er is geen nieuwe versie beschikbaar.");
const QString askWebsite =
    QStringLiteral("question: Er is geen nieuwe versie beschikbaar.\nWenst u de website te openen?");
const QString componentPage = QStringLiteral("https://www.example.org/product");
// %1 takes the failure reason, such as "Mislukt: 404 Not Found" in check_data.
const QString checkFailed =
    QStringLiteral("error: De controle op een nieuwe versie is mislukt (%1). Probeer het "
                   "later opnieuw; blijft dit zo, controleer dan de verbinding met de "
                   "updateserver.");

// Any release key: the check only needs to know that the build has one.
std::optional<ReleaseKey> someReleaseKey() {
    return ReleaseKey::fromBase64("RWQmqotGYFfmhYNsqSfIaDWMi3Ps+2oLkjO4OJLSYTp2EVDPkdeHEF5V");
}

} // namespace

class TestAppUpdate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void check_data();
    void check();
    void releaseNotes_data();
    void releaseNotes();
    void manifestOverHttps();
    void addressesOtherThanHttpsAreRefused();
    void nothingInstallable_data();
    void nothingInstallable();
    void noTemporaryFileEndsTheCheck();
    void backupBeforeEveryCheck();
    void configuredAddressesUseHttps();

private:
    QStringList temporaryFiles() const;

    // One folder serves the whole case: "tmp" for the moved temporary files, "pki" for the
    // certificates, and "bridge" for the backup test.
    TestFolder folder_;
    QString temporaryFolder_;
    std::optional<TestCertificates> certificates_;
    QPair<QSslCertificate, QSslKey> serverCertificate_;
};

void TestAppUpdate::initTestCase() {
    // The "AU" files go to the user's temporary folder; point it at ours to see that none is left.
    temporaryFolder_ = folder_.mkdir(QStringLiteral("tmp"));
    // QDir::tempPath reads TMPDIR on Unix; the QCOMPARE makes sure the change took effect before
    // any check runs.
    qputenv("TMPDIR", QFile::encodeName(temporaryFolder_));
    QCOMPARE(QDir::tempPath(), temporaryFolder_);
    certificates_.emplace(folder_.mkdir(QStringLiteral("pki")));
    serverCertificate_ =
        certificates_->serverCertificate(QStringLiteral("update"), QStringLiteral("IP:127.0.0.1"));
}

QStringList TestAppUpdate::temporaryFiles() const {
    // Hidden is included, so dot-named leftovers also break the empty-list checks.
    return QDir(temporaryFolder_).entryList(QDir::Files | QDir::Hidden);
}

// Each row gives the running version, whether a manifest address is set, the manifest reply,
// silent mode, the operator's yes/no answer, whether an offer is expected, and the messages shown
// and pages opened.
void TestAppUpdate::check_data() {
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("manifestConfigured");
    QTest::addColumn<TestReply>("manifest");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("opened");
    const auto manifest = [](const char *body) {
        return TestReply::withBody(body);
    };
    const QStringList none;

    QTest::newRow("newer build offered")
        << "9.0.0.4" << true
        << manifest("[test_appupdate]\nVersion=9.0.0.5\nDownloadFileURL=https://x/s.exe\n") << false << false
        << true << none << none;
    // The section name matches without regard to case, and CRLF line ends are read like plain
    // newlines.
    QTest::newRow("section in other case")
        << "9.0.0.4" << true << manifest("[TEST_AppUpdate]\r\nVersion=9.0.0.5\r\n") << false << false << true
        << none << none;
    QTest::newRow("same version") << "9.0.0.4" << true << manifest("[test_appupdate]\nVersion=9.0.0.4\n")
                                  << false << false << false << QStringList{noNewVersion} << none;
    QTest::newRow("compared as text") << "9.0.0.4" << true << manifest("[test_appupdate]\nVersion=9.0.0.10\n")
                                      << false << false << false << QStringList{noNewVersion} << none;
    // With an empty running version, any manifest version counts as newer.
    QTest::newRow("empty running version") << "" << true << manifest("[test_appupdate]\nVersion=0.1\n")
                                           << false << false << true << none << none;
    // Silent with nothing new: no message at all, and the yes/no answer is never asked for.
    QTest::newRow("silent") << "9.0.0.4" << true << manifest("[test_appupdate]\nVersion=9.0.0.4\n") << true
                            << false << false << none << none;
    // A manifest that cannot be fetched is a failure, never "no new version".
    QTest::newRow("manifest missing")
        << "9.0.0.4" << true << TestReply::withBody("gone", 404, "Not Found") << false << true << false
        << QStringList{checkFailed.arg(u"Mislukt: 404 Not Found")} << none;
    // A 401 whose body looks like a manifest is still a failure; the reason carries only the code,
    // without the phrase that the 404 row shows.
    QTest::newRow("page of an authentication answer is no manifest")
        << "9.0.0.4" << true
        << TestReply::withBody("[test_appupdate]\nVersion=9.0.0.5\n", 401, "Unauthorized") << false << true
        << false << QStringList{checkFailed.arg(u"Mislukt: 401")} << none;
    // A file: page address is dropped, so the check ends with "no new version" and never asks
    // about a website.
    QTest::newRow("local file as web page")
        << "9.0.0.4" << true << manifest("[test_appupdate]\nUpdatePageURL=file:///etc/shadow\n") << false
        << true << false << QStringList{noNewVersion} << none;
    // No section for this program: the operator is asked about the website and, answering yes,
    // gets the configured component page.
    QTest::newRow("no section for this program")
        << "9.0.0.4" << true << manifest("[DravelRVX]\nVersion=9.0.0.5\n") << false << true << false
        << QStringList{askWebsite} << QStringList{componentPage};
    // The manifest's own https page replaces the component page in the question.
    QTest::newRow("manifest names its own page")
        << "9.0.0.4" << true << manifest("[test_appupdate]\nUpdatePageURL=https://www.example.org/build\n")
        << false << true << false << QStringList{askWebsite}
        << QStringList{QStringLiteral("https://www.example.org/build")};
    // With no address nothing is fetched, which the request count of 0 below confirms, and the
    // check still reports no new version.
    QTest::newRow("no manifest address")
        << "9.0.0.4" << false << TestReply() << false << true << false << QStringList{noNewVersion} << none;
    // Silent mode also hides the failure message of a 500 answer.
    QTest::newRow("silent after a failure") << "9.0.0.4" << true << TestReply::withBody("x", 500, "Error")
                                            << true << true << false << none << none;
}

void TestAppUpdate::check() {
    QFETCH(QString, running);
    QFETCH(bool, manifestConfigured);
    QFETCH(TestReply, manifest);
    QFETCH(bool, silent);
    QFETCH(bool, answerYes);
    QFETCH(bool, offered);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, opened);
    // Each row gets its own server on a fresh port, so request counts never mix between rows.
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/liveupdate/DravelRVX/Updates.txt", manifest);
    FakeOperator person;
    // One queued answer for the website question; rows that ask nothing leave it unused.
    person.yesNoAnswers = {answerYes};
    RecordingNotifier notifier;
    AppUpdateSettings settings;
    settings.version = running;
    settings.updatePageUrl = componentPage;
    // A release key is set so that no row ends in the "cannot install" case that
    // nothingInstallable tests.
    settings.releaseKey = someReleaseKey();
    if (manifestConfigured)
        settings.updateFileUrl = server.url(QStringLiteral("/liveupdate/DravelRVX/Updates.txt"));
    AppUpdate update(person, notifier, settings);

    QCOMPARE(update.checkForUpdate(silent), offered);
    QCOMPARE(int(notifier.offers.size()), offered ? 1 : 0);
    QCOMPARE(person.shown, shown);
    QCOMPARE(notifier.openedPages, opened);
    QCOMPARE(int(server.requests().size()), manifestConfigured ? 1 : 0);
    QCOMPARE(temporaryFiles(), QStringList());
    if (offered) {
        const UpdateOffer &offer = notifier.offers.constFirst();
        QCOMPARE(offer.manifest.updatePageUrl, componentPage);
        // canDownload follows downloadFileUrl: true in the first row, false in the rows whose
        // manifest has no DownloadFileURL.
        QCOMPARE(offer.canDownload(), !offer.manifest.downloadFileUrl.isEmpty());
        // No ReadmeFileURL in these manifests, so the offer has no notes.
        QCOMPARE(offer.releaseNotes, QString());
    }
}

// The rows cover a single-byte é that must still come out as é, a UTF-8 text whose byte order mark
// is dropped, and a failed fetch whose failure line becomes the notes.
void TestAppUpdate::releaseNotes_data() {
    QTest::addColumn<TestReply>("readme");
    QTest::addColumn<QString>("notes");
    QTest::newRow("ansi text") << TestReply::withBody("Nieuw in deze versie:\r\n- caf\xe9\r\n")
                               << QStringLiteral("Nieuw in deze versie:\r\n- caf\u00e9\r\n");
    QTest::newRow("utf-8 text") << TestReply::withBody("\xef\xbb\xbf- caf\xc3\xa9")
                                << QStringLiteral("- caf\u00e9");
    QTest::newRow("failure line") << TestReply::withBody("gone", 404, "Not Found")
                                  << QStringLiteral("Mislukt: 404 Not Found");
}

void TestAppUpdate::releaseNotes() {
    QFETCH(TestReply, readme);
    QFETCH(QString, notes);
    TestHttpServer server;
    server.useTls(serverCertificate_.first, serverCertificate_.second);
    QVERIFY(server.start());
    // The readme address is another https path on the same TLS server, so it passes the https rule
    // and the same added authority covers it.
    server.serve("/Updates.txt",
                 TestReply::withBody("[test_appupdate]\nVersion=9.0.0.5\nReadmeFileURL=" +
                                     server.url(QStringLiteral("/readme.txt")).toLatin1() +
                                     "\nSHA1Hash=A9993E364706816ABA3E25717850C26C9CD0D89D\n"));
    server.serve("/readme.txt", readme);
    FakeOperator person;
    RecordingNotifier notifier;
    AppUpdateSettings settings;
    settings.version = QStringLiteral("9.0.0.4");
    settings.updateFileUrl = server.url(QStringLiteral("/Updates.txt"));
    // These settings are not used by the check itself; they are expected to reach the offer
    // unchanged, as the comparisons below show.
    settings.hashType = HashType::SHA1;
    settings.fileSizeUnit = FileSizeUnit::MegaBytes;
    settings.proxyPort = QStringLiteral("3128");
    settings.releaseKey = someReleaseKey();
    AppUpdate update(person, notifier, settings);
    update.addCaCertificates({certificates_->authority()});

    QVERIFY(update.checkForUpdate(false)); // a newer build is offered even without its notes
    const UpdateOffer offer = notifier.offers.value(0);
    QCOMPARE(offer.releaseNotes, notes);
    // This manifest has no DownloadFileURL, so nothing can be downloaded.
    QVERIFY(!offer.canDownload());
    QCOMPARE(offer.manifest.sha1Hash, QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    QCOMPARE(offer.hashType, HashType::SHA1);
    QCOMPARE(offer.fileSizeUnit, FileSizeUnit::MegaBytes);
    QCOMPARE(offer.proxyPort, QStringLiteral("3128"));
    // Even in the failure-line row the operator is shown nothing: a failed readme affects only the
    // offer's notes.
    QCOMPARE(person.shown, QStringList());
    QCOMPARE(temporaryFiles(), QStringList());
}

void TestAppUpdate::manifestOverHttps() {
    TestHttpServer server;
    server.useTls(serverCertificate_.first, serverCertificate_.second);
    QVERIFY(server.start());
    server.serve("/Updates.txt", TestReply::withBody("[test_appupdate]\nVersion=9.0.0.5\n"));
    FakeOperator person;
    RecordingNotifier notifier;
    AppUpdateSettings settings;
    settings.version = QStringLiteral("9.0.0.4");
    settings.updateFileUrl = server.url(QStringLiteral("/Updates.txt"));
    settings.releaseKey = someReleaseKey();

    // A server the bridge cannot verify is a failure, and says so: whoever sits in between cannot pass it
    // off as "no new version".
    AppUpdate untrusting(person, notifier, settings);
    QStringList logged;
    untrusting.setLog([&logged](const QString &line) { logged.append(line); });
    QVERIFY(!untrusting.checkForUpdate(false));
    QCOMPARE(person.shown.size(), 1);
    // Only the fixed text before "(" is compared, because the reason a handshake fails is not
    // fixed text.
    QVERIFY2(person.shown[0].startsWith(checkFailed.section(u'(', 0, 0)), qPrintable(person.shown[0]));
    QVERIFY(!person.shown[0].contains(u"geen nieuwe versie"));
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged[0].startsWith(u" - ERR: Update: de controle op een nieuwe versie is mislukt: Mislukt: "),
             qPrintable(logged[0]));

    // Same settings and operator; this instance differs only in trusting the test authority.
    // person.shown still holds the first instance's message.
    AppUpdate trusting(person, notifier, settings);
    trusting.addCaCertificates({certificates_->authority()});
    QVERIFY(trusting.checkForUpdate(false));
    // The added authorities travel with the offer, so a later download can trust the same server.
    QCOMPARE(notifier.offers.value(0).caCertificates, QList<QSslCertificate>{certificates_->authority()});
    QCOMPARE(temporaryFiles(), QStringList());
}

void TestAppUpdate::addressesOtherThanHttpsAreRefused() {
    TestHttpServer server;
    server.useTls(serverCertificate_.first, serverCertificate_.second);
    QVERIFY(server.start());
    // One http, one ftp and one file address: three different schemes, each expected to be
    // refused.
    server.serve("/Updates.txt", TestReply::withBody("[test_appupdate]\nVersion=9.0.0.5\n"
                                                     "DownloadFileURL=http://127.0.0.1:1/DravelRVX\n"
                                                     "ReadmeFileURL=ftp://127.0.0.1/readme.txt\n"
                                                     "UpdatePageURL=file:///etc/shadow\n"));
    FakeOperator person;
    RecordingNotifier notifier;
    AppUpdateSettings settings;
    settings.version = QStringLiteral("9.0.0.4");
    settings.updateFileUrl = server.url(QStringLiteral("/Updates.txt"));
    settings.updatePageUrl = componentPage;
    settings.releaseKey = someReleaseKey();
    AppUpdate update(person, notifier, settings);
    update.addCaCertificates({certificates_->authority()});
    QStringList logged;
    update.setLog([&logged](const QString &line) { logged.append(line); });

    // Still offered: each refused address is blanked and logged once, while the version itself
    // stands.
    QVERIFY(update.checkForUpdate(false));
    const UpdateOffer offer = notifier.offers.value(0);
    QVERIFY(!offer.canDownload());
    QCOMPARE(offer.manifest.readmeFileUrl, QString());
    // Not the component's page either: the server named a page, and it is not opened.
    QCOMPARE(offer.manifest.updatePageUrl, QString());
    QCOMPARE(logged.size(), 3);
    for (const char16_t *key : {u"DownloadFileURL", u"ReadmeFileURL", u"UpdatePageURL"})
        QVERIFY(
            logged.join(u'\n').contains(QString::fromUtf16(key) + QStringLiteral(" gebruikt geen https")));
    // A single request, the manifest: none of the refused addresses was fetched.
    QCOMPARE(server.requests().size(), 1);
}

void TestAppUpdate::nothingInstallable_data() {
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<bool>("withUpdater");
    QTest::addColumn<QString>("told");
    QTest::newRow("build without release key")
        << false << true
        << "info: Versie 9.0.0.5 is beschikbaar, maar deze uitgave van het programma kan geen updates "
           "installeren";
    QTest::newRow("no updater beside the program")
        << true << false
        << "info: Versie 9.0.0.5 is beschikbaar, maar het updateprogramma DravelUpdater staat niet naast "
           "dit programma";
}

// A build that could not be installed is not downloaded: the operator learns that it exists, and why it
// does not come by itself.
void TestAppUpdate::nothingInstallable() {
    QFETCH(bool, keyed);
    QFETCH(bool, withUpdater);
    QFETCH(QString, told);
    TestFolder program;
    // The program file, and in one row a DravelUpdater beside it marked executable for its owner,
    // in a fresh folder per row.
    const QString executable = program.write(QStringLiteral("DravelRVX"), "program");
    if (withUpdater) {
        const QString updater = program.write(QStringLiteral("DravelUpdater"), "updater");
        QVERIFY(QFile::setPermissions(updater, QFile::permissions(updater) | QFileDevice::ExeOwner));
    }
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve(
        "/Updates.txt",
        TestReply::withBody("[test_appupdate]\nVersion=9.0.0.5\nDownloadFileURL=https://x/DravelRVX\n"));
    FakeOperator person;
    RecordingNotifier notifier;
    AppUpdateSettings settings;
    settings.version = QStringLiteral("9.0.0.4");
    settings.updateFileUrl = server.url(QStringLiteral("/Updates.txt"));
    // The unkeyed row leaves releaseKey unset.
    if (keyed)
        settings.releaseKey = someReleaseKey();
    AppUpdate update(person, notifier, settings);

    // The executable's path decides where the updater is looked for.
    update.checkOnOperatorRequest(executable);

    QVERIFY(notifier.offers.isEmpty());
    QCOMPARE(person.shown.size(), 1);
    // startsWith, because the message may go on after the expected text.
    QVERIFY2(person.shown[0].startsWith(told), qPrintable(person.shown[0]));
}

void TestAppUpdate::noTemporaryFileEndsTheCheck() {
    TestHttpServer server;
    QVERIFY(server.start());
    server.serve("/Updates.txt", TestReply::withBody("[test_appupdate]\nVersion=9.0.0.5\n"));
    FakeOperator person;
    RecordingNotifier notifier;
    AppUpdateSettings settings;
    settings.updateFileUrl = server.url(QStringLiteral("/Updates.txt"));
    AppUpdate update(person, notifier, settings);
    // With TMPDIR pointing at a missing folder, no temporary file can be made, so the check throws
    // RvxError before any request or message.
    qputenv("TMPDIR", QFile::encodeName(folder_.path(QStringLiteral("no such folder"))));
    QVERIFY_THROWS_EXCEPTION(RvxError, update.checkForUpdate(false));
    // Restored at once, so the following tests use the tmp folder again.
    qputenv("TMPDIR", QFile::encodeName(temporaryFolder_));
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(person.shown, QStringList());
    QVERIFY(notifier.offers.isEmpty());
}

void TestAppUpdate::backupBeforeEveryCheck() {
    // The program sits under "bridge", so its backup appears in "bridge/Backups".
    const QString program = folder_.write(QStringLiteral("bridge/DravelRVX"), "build 1");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    FakeOperator person;
    RecordingNotifier notifier;
    // Default settings have no manifest address, so after the backup each check ends with "no new
    // version".
    AppUpdate update(person, notifier, AppUpdateSettings());
    update.checkOnOperatorRequest(program);
    QCOMPARE(folder_.read(QStringLiteral("bridge/Backups/DravelRVX")), QByteArray("build 1"));
    QVERIFY(QFile::permissions(folder_.path(QStringLiteral("bridge/Backups/DravelRVX"))) &
            QFileDevice::ExeOwner);
    QCOMPARE(person.shown, QStringList{noNewVersion});

    // A second check replaces the backup instead of adding a file beside it, as the listing below
    // confirms.
    folder_.write(QStringLiteral("bridge/DravelRVX"), "build 2");
    update.checkOnOperatorRequest(program);
    QCOMPARE(folder_.read(QStringLiteral("bridge/Backups/DravelRVX")), QByteArray("build 2"));
    QCOMPARE(folder_.list(QStringLiteral("bridge/Backups")), QStringList{QStringLiteral("DravelRVX")});

    // Without a program file there is no copy, and the check runs all the same.
    QVERIFY(!backUpProgramFile(folder_.path(QStringLiteral("bridge/missing"))));
    update.checkOnOperatorRequest(folder_.path(QStringLiteral("bridge/missing")));
    // Three messages, one per check; the last check runs even though its backup failed.
    QCOMPARE(person.shown.size(), 3);
}

void TestAppUpdate::configuredAddressesUseHttps() {
    // Checks the settings the program itself is configured with, not test values.
    const AppUpdateSettings settings = programUpdateSettings(QStringLiteral("9.0.0.4"));
    QVERIFY(settings.updateFileUrl.startsWith(u"https://"));
    QVERIFY(settings.updateFileUrl.endsWith(u"/liveupdate/DravelRVX/Updates.txt"));
    QVERIFY(settings.updatePageUrl.startsWith(u"https://"));
    QCOMPARE(settings.version, QStringLiteral("9.0.0.4"));
    QCOMPARE(settings.hashType, HashType::None);
    QCOMPARE(settings.proxyAddress, QString());
    // Without a proxy address, the port still defaults to "80".
    QCOMPARE(settings.proxyPort, QStringLiteral("80"));
}

QTEST_GUILESS_MAIN(TestAppUpdate)
#include "test_appupdate.moc"
