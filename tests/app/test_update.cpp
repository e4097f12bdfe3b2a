// The whole update on real parts: a bridge of the old version runs on a working folder; the update check
// and download (the code behind "UPDATE CONTROLE") fetch the manifest, the build and its signature from an
// https server on 127.0.0.1; the real DravelUpdater takes over, and the test looks at what runs afterwards.
#include "core/platform/buildversion.h"
#include "core/platform/clock.h"
#include "core/update/appupdate.h"
#include "core/update/handover.h"
#include "core/update/programsection.h"
#include "core/update/releasesignature.h"
#include "core/update/updatedownload.h"
#include "fakeoperator.h"
#include "releasesigner.h"
#include "testfolder.h"
#include "testhttpserver.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

// The version the next build reports, compiled in; initTestCase checks that build really says so.
const QString nextVersion = QStringLiteral(RVX_NEXT_VERSION);

// What update() expects to find once the update command has run; it decides which of the final
// checks apply.
enum class Outcome {
    NewVersionRuns,    // handed over, swapped, the new version holds the lock
    RolledBack,        // handed over, the new version failed, the old one runs again
    DownloadRefused,   // no hand-over: "De download is beschadigd."
    NoDownloadOffered, // no hand-over: the download address was refused
    CheckFailed,       // the manifest could not be fetched, and the operator is told so
    PackageManager,    // a packaged install: a message, nothing else
};

// What the update check finds, as the operator would handle it: the offer is downloaded at once.
class DownloadingNotifier final : public UpdateNotifier {
public:
    explicit DownloadingNotifier(UpdateDownloadContext context)
        : context_(std::move(context)) {}

    // Counts every offer, downloadable or not; for the http row the offer arrives with canDownload
    // false, so the count is 1 while no download runs.
    void showOffer(const UpdateOffer &offer) override {
        ++offers;
        if (offer.canDownload())
            UpdateDownload(offer, context_).run();
    }
    void openWebPage(const QString &) override {}

    int offers = 0;

private:
    // Carries the folders, operator, clock, hand-over callback and log into each UpdateDownload
    // that showOffer starts.
    UpdateDownloadContext context_;
};

// While it lives, the process acts with the rights of "nobody", as a user who cannot write a program that
// the package manager installed.
class ActingAsNobody {
public:
    // Only a root process can switch; for any other user, or when "nobody" is unknown or seteuid
    // fails, active_ stays false and nothing is restored later.
    explicit ActingAsNobody(bool wanted) {
        if (!wanted || ::geteuid() != 0)
            return;
        const passwd *nobody = ::getpwnam("nobody");
        active_ = nobody && ::seteuid(nobody->pw_uid) == 0;
    }
    // Going on as "nobody" would let the remaining tests run with the wrong rights, so failing to
    // switch back ends the run.
    ~ActingAsNobody() {
        if (active_ && ::seteuid(0) != 0)
            qFatal("cannot become root again");
    }

private:
    bool active_ = false;
};

// An empty result on a time-out never equals the "DravelRVX <version>" strings it is compared
// with.
QByteArray versionOf(const QString &program) {
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(20000))
        return {};
    return process.readAllStandardOutput().trimmed();
}

// Returns 0 both when no lock information can be read and when the recorded process no longer
// exists; kill with signal 0 only checks that the pid is alive.
qint64 lockHolder(const QString &workingFolder) {
    QLockFile lock(workingFolder + QStringLiteral("/RVX/DravelRVX.lock"));
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application) || ::kill(pid_t(pid), 0) != 0)
        return 0;
    return pid;
}

// Signs a build as a maintainer does, with the version the build reports itself.
bool signedByReleaseScript(const QString &build) {
    // Success only on a normal exit with code 0 within 30 seconds; a crash or time-out counts as
    // unsigned.
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(RVX_SIGN_RELEASE), {QStringLiteral(RVX_TEST_SECRET_KEY), build});
    return script.waitForFinished(30000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

// A bridge the updater started is no child of the test: it is stopped by its number.
void stopBridge(const QString &workingFolder) {
    // After SIGTERM, waits up to 30 seconds until no living process holds the lock.
    if (const qint64 pid = lockHolder(workingFolder))
        ::kill(pid_t(pid), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(lockHolder(workingFolder) == 0, 30000);
}

// The updater started as the bridge hands over to it, on a release in the program folder; its exit code.
int runUpdater(const QString &programFolder, const QString &release) {
    // Built the same way as the hand-over, but without bridge arguments; a time-out or crash
    // returns -1, so a comparison with 1 tells a refusal from a hang.
    const UpdaterLaunch launch = updaterLaunch(ProgramFolders(programFolder), release);
    QProcess updater;
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.start(launch.program, launch.arguments);
    return updater.waitForFinished(60000) && updater.exitStatus() == QProcess::NormalExit ? updater.exitCode()
                                                                                          : -1;
}

} // namespace

// Needed so QTest can store Outcome in a data column.
Q_DECLARE_METATYPE(Outcome)

class TestUpdate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void update_data();
    void update();
    void secondHandOverIsRefused();
    void updaterChecksTheSignatureItself_data();
    void updaterChecksTheSignatureItself();

private:
    QString installProgram(const QString &folder) const;

    // Holds the key and certificate files for the whole test case, since the signers and
    // certificates below are made in its folders.
    TestFolder pki_;
    // Optional so they are only made after initTestCase has decided not to skip.
    std::optional<TestCertificates> certificates_;
    QPair<QSslCertificate, QSslKey> serverCertificate_;
    std::optional<ReleaseSigner> releaseSigner_;
    std::optional<ReleaseSigner> otherSigner_;
};

// Skips the whole test case when no trusted release key or secret key file exists, since no offer
// could then be signed acceptably.
void TestUpdate::initTestCase() {
    const QString secretKey = QStringLiteral(RVX_TEST_SECRET_KEY);
    if (!trustedReleaseKey() || secretKey.isEmpty() || !QFile::exists(secretKey))
        QSKIP("this build was configured without the test release key (scripts/build.sh makes one)");
    releaseSigner_.emplace(secretKey, *trustedReleaseKey());
    otherSigner_.emplace(pki_.mkdir(QStringLiteral("other key")));
    certificates_.emplace(pki_.mkdir(QStringLiteral("pki")));
    serverCertificate_ =
        certificates_->serverCertificate(QStringLiteral("update"), QStringLiteral("IP:127.0.0.1"));
    QCOMPARE(versionOf(QStringLiteral(RVX_PROGRAM_NEXT)), "DravelRVX " + nextVersion.toUtf8());
}

// Puts the current build and the updater side by side in one folder; QFile::copy does not
// overwrite, so an existing file there is fatal too.
QString TestUpdate::installProgram(const QString &folder) const {
    const QString program = folder + QStringLiteral("/DravelRVX");
    if (!QFile::copy(QStringLiteral(RVX_PROGRAM), program) ||
        !QFile::copy(QStringLiteral(RVX_UPDATER), folder + QStringLiteral("/DravelUpdater")))
        qFatal("cannot install the program");
    return program;
}

// An empty "logged" means the log is not checked for that row.
void TestUpdate::update_data() {
    QTest::addColumn<QString>("build");     // what the server offers: "next", or "not starting"
    QTest::addColumn<QString>("signature"); // "release", "other key", "other file", "old release"
    QTest::addColumn<bool>("httpsDownload");
    QTest::addColumn<bool>("trustedServer");
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("logged"); // part of a line the bridge's log gets

    QTest::newRow("good update") << "next"
                                 << "release" << true << true << false << Outcome::NewVersionRuns << "";
    QTest::newRow("http download") << "next"
                                   << "release" << false << true << false << Outcome::NoDownloadOffered
                                   << "DownloadFileURL gebruikt geen https";
    QTest::newRow("wrong key") << "next"
                               << "other key" << true << true << false << Outcome::DownloadRefused
                               << "andere sleutel";
    QTest::newRow("signature of another file")
        << "next"
        << "other file" << true << true << false << Outcome::DownloadRefused << "hoort niet bij dit bestand";
    QTest::newRow("signed old version offered as new")
        << "next"
        << "old release" << true << true << false << Outcome::DownloadRefused << "niet de aangekondigde";
    QTest::newRow("untrusted certificate") << "next"
                                           << "release" << true << false << false << Outcome::CheckFailed
                                           << "controle op een nieuwe versie is mislukt";
    // The "not starting" build is a shell script that exits with 3, which the updater log must
    // report before rolling back.
    QTest::newRow("new version does not start")
        << "not starting"
        << "release" << true << true << false << Outcome::RolledBack << "";
    QTest::newRow("packaged install") << "next"
                                      << "release" << true << true << true << Outcome::PackageManager << "";
}

void TestUpdate::update() {
    QFETCH(QString, build);
    QFETCH(QString, signature);
    QFETCH(bool, httpsDownload);
    QFETCH(bool, trustedServer);
    QFETCH(bool, packaged);
    QFETCH(Outcome, outcome);
    QFETCH(QString, logged);

    TestFolder folder;
    // Lets other users pass through the test folder, which "nobody" needs to reach the program
    // folder in the packaged row.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ExeOther));
    const QString programFolder = folder.mkdir(QStringLiteral("program"));
    const QString workingFolder = folder.mkdir(QStringLiteral("working folder"));
    const QString program = installProgram(programFolder);
    const QStringList bridgeArguments{QStringLiteral("--folder"), workingFolder};

    // The old version, running as the operator started it.
    QProcess oldBridge;
    oldBridge.start(program, bridgeArguments);
    QVERIFY(oldBridge.waitForStarted());
    // Until the old bridge holds the lock, later comparisons of lockHolder with its pid would mean
    // nothing.
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(workingFolder), oldBridge.processId(), 20000);

    // The release on the update server.
    const QString release = folder.path(QStringLiteral("release/DravelRVX"));
    if (build == u"next") {
        folder.mkdir(QStringLiteral("release"));
        QVERIFY(QFile::copy(QStringLiteral(RVX_PROGRAM_NEXT), release));
    } else {
        folder.write(QStringLiteral("release/DravelRVX"), "#!/bin/sh\nexit 3\n");
    }
    const QString comment = QStringLiteral("DravelRVX ") + nextVersion;
    // The real next build can report its own version to the release script; the shell script
    // cannot, so it is signed directly with the announced comment.
    if (signature == u"release" && build == u"next")
        QVERIFY(signedByReleaseScript(release));
    else if (signature == u"release")
        releaseSigner_->sign(release, comment);
    else if (signature == u"other key")
        otherSigner_->sign(release, comment);
    else if (signature == u"other file")
        releaseSigner_->sign(folder.write(QStringLiteral("release/other"), "another file"), comment,
                             signatureFileOf(release));
    else if (signature == u"old release")
        releaseSigner_->sign(release, QStringLiteral("DravelRVX 9.0.0.3"));

    // The manifest always comes over https; only the download address switches to the plain server
    // in the http row.
    TestHttpServer server;
    server.useTls(serverCertificate_.first, serverCertificate_.second);
    QVERIFY(server.start());
    TestHttpServer plainServer;
    QVERIFY(plainServer.start());
    const QString downloadUrl =
        (httpsDownload ? server : plainServer).url(QStringLiteral("/files/DravelRVX"));
    server.serve("/Updates.txt", TestReply::withBody("[" + programSectionName().toUtf8() +
                                                     "]\nVersion=" + nextVersion.toUtf8() +
                                                     "\nDownloadFileURL=" + downloadUrl.toUtf8() + "\n"));
    // Both servers serve the files, so the http row fails on the address check and not on a
    // missing file.
    for (TestHttpServer *files : {&server, &plainServer}) {
        files->serve("/files/DravelRVX",
                     TestReply::withBody(folder.read(QStringLiteral("release/DravelRVX"))));
        files->serve("/files/DravelRVX.minisig",
                     TestReply::withBody(folder.read(QStringLiteral("release/DravelRVX.minisig"))));
    }

    // The old version's update command.
    FakeOperator person;
    SystemClock clock;
    QStringList logLines;
    const UpdateLog log = [&logLines](const QString &line) {
        logLines.append(line);
    };
    QStringList handedOver;
    // The hand-over callback only records the file; the test starts the updater itself further on.
    DownloadingNotifier notifier({ProgramFolders(workingFolder), person, clock,
                                  [&](const QString &file) { handedOver.append(file); }, log});
    AppUpdateSettings settings;
    // The offer is judged against the running build's version, so nextVersion counts as newer.
    settings.version = buildVersion();
    settings.updateFileUrl = server.url(QStringLiteral("/Updates.txt"));
    settings.releaseKey = trustedReleaseKey();
    AppUpdate update(person, notifier, settings);
    update.setLog(log);
    // Without the test authority the TLS check of the manifest fails, which is the CheckFailed
    // row.
    if (trustedServer)
        update.addCaCertificates({certificates_->authority()});
    // A non-root run cannot become "nobody", so it takes write access to the program folder away
    // itself; as root, ActingAsNobody removes it instead.
    if (packaged && ::geteuid() != 0)
        QVERIFY(QFile::setPermissions(programFolder, QFile::ReadOwner | QFile::ExeOwner));
    {
        const ActingAsNobody user(packaged);
        update.checkOnOperatorRequest(program);
    }
    // Gives the owner write access to the program folder back, whichever way it was taken.
    QFile::setPermissions(programFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!logged.isEmpty())
        QVERIFY2(logLines.join(u'\n').contains(logged), qPrintable(logLines.join(u'\n')));

    // Only these two outcomes reach the hand-over; every other row must leave the old bridge
    // running untouched.
    const bool handsOver = outcome == Outcome::NewVersionRuns || outcome == Outcome::RolledBack;
    QCOMPARE(handedOver.size(), handsOver ? 1 : 0);
    if (!handsOver) {
        switch (outcome) {
        case Outcome::DownloadRefused:
            QCOMPARE(person.shown, QStringList{QStringLiteral("error: De download is beschadigd.")});
            break;
        case Outcome::NoDownloadOffered:
            QCOMPARE(notifier.offers, 1);
            QCOMPARE(person.shown, QStringList());
            break;
        case Outcome::CheckFailed:
            QCOMPARE(person.shown.size(), 1);
            QVERIFY2(person.shown[0].startsWith(u"error: De controle op een nieuwe versie is mislukt"),
                     qPrintable(person.shown[0]));
            break;
        case Outcome::PackageManager:
            QCOMPARE(person.shown.size(), 1);
            QVERIFY2(person.shown[0].startsWith(u"info: Versie " + nextVersion + u" is beschikbaar"),
                     qPrintable(person.shown[0]));
            QVERIFY(person.shown[0].contains(u"apt"));
            // Neither a backup folder nor any request under /files/ may exist: a packaged install
            // downloads nothing.
            QVERIFY(!QFile::exists(programFolder + QStringLiteral("/Backups")));
            for (const QByteArray &request : server.requests())
                QVERIFY2(!request.contains("/files/"), request.constData());
            break;
        default:
            break;
        }
        // A refused download must not leave its file in TempDownloads.
        QCOMPARE(QDir(workingFolder + QStringLiteral("/TempDownloads")).entryList(QDir::Files),
                 QStringList());
        // The old version never stopped.
        QCOMPARE(lockHolder(workingFolder), oldBridge.processId());
        QCOMPARE(versionOf(program), "DravelRVX " + buildVersion().toUtf8());
        oldBridge.terminate();
        QVERIFY(oldBridge.waitForFinished(20000));
        return;
    }

    // The hand-over: the updater starts, and the bridge ends.
    const UpdaterLaunch launch = updaterLaunch(ProgramFolders(programFolder), handedOver[0], bridgeArguments);
    QProcess updater;
    // The bridge it starts inherits these channels and must be able to write to them after it has gone.
    updater.setProcessChannelMode(QProcess::ForwardedChannels);
    updater.start(launch.program, launch.arguments);
    QVERIFY(updater.waitForStarted());
    // The old bridge is ended only after the updater has started, as in the hand-over, so the
    // updater finds it gone.
    oldBridge.terminate();
    QVERIFY(oldBridge.waitForFinished(20000));
    QVERIFY(updater.waitForFinished(90000));
    const QByteArray updaterLog = folder.read(QStringLiteral("working folder/RVX/LOGS/DravelUpdater.log"));
    qInfo().noquote() << QStringLiteral("updater log:\n") + QString::fromUtf8(updaterLog);

    // Whichever way the update went, a bridge holds the lock again, and it is a new process, not
    // the old one.
    const qint64 running = lockHolder(workingFolder);
    QVERIFY(running != 0);
    QVERIFY(running != oldBridge.processId());
    // The old build is kept as DravelRVX.previous in both outcomes, also after a rollback.
    QCOMPARE(versionOf(program + QStringLiteral(".previous")), "DravelRVX " + buildVersion().toUtf8());
    QCOMPARE(QDir(workingFolder + QStringLiteral("/TempDownloads")).entryList(QDir::Files), QStringList());
    if (outcome == Outcome::NewVersionRuns) {
        QCOMPARE(updater.exitCode(), 0);
        QCOMPARE(versionOf(program), "DravelRVX " + nextVersion.toUtf8());
        QVERIFY(updaterLog.contains("update voltooid"));
    } else {
        // A rollback ends the updater with code 1 and leaves the old version in place and running.
        QCOMPARE(updater.exitCode(), 1);
        QCOMPARE(versionOf(program), "DravelRVX " + buildVersion().toUtf8());
        QVERIFY(updaterLog.contains("is gestopt met code 3"));
        QVERIFY(updaterLog.contains("terug naar de vorige versie"));
        QVERIFY(updaterLog.contains("de vorige versie draait en heeft haar slot"));
    }
    // The bridge the updater started is not a child of the test, so it is stopped through its
    // lock.
    stopBridge(workingFolder);
}

// One update at a time per program: a hand-over while another runs is refused and its bridge started
// again as it was.
void TestUpdate::secondHandOverIsRefused() {
    // One folder serves as program folder and working folder at once.
    TestFolder folder;
    const QString program = installProgram(folder.path());
    const QString release = folder.path(QStringLiteral("TempDownloads/DravelRVX"));
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("TempDownloads"))));
    QVERIFY(QFile::copy(QStringLiteral(RVX_PROGRAM_NEXT), release));
    releaseSigner_->sign(release, QStringLiteral("DravelRVX ") + nextVersion);
    // Holding the updater's lock plays an update that is already running.
    QLockFile otherUpdate(folder.path(QStringLiteral("DravelUpdater.lock")));
    QVERIFY(otherUpdate.tryLock(0));

    QCOMPARE(runUpdater(folder.path(), release), 1);
    QVERIFY(folder.read(QStringLiteral("RVX/LOGS/DravelUpdater.log")).contains("wordt geweigerd"));
    // The refused release stays where it was, and the bridge is running again afterwards.
    QVERIFY(QFile::exists(release));
    QCOMPARE(versionOf(program), "DravelRVX " + buildVersion().toUtf8());
    QVERIFY(lockHolder(folder.path()) != 0);
    stopBridge(folder.path());
}

// The file the updater gets may have changed since the bridge checked it: the updater installs only what
// it has checked itself, and otherwise starts the bridge again as it was.
void TestUpdate::updaterChecksTheSignatureItself_data() {
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("reason");
    QTest::newRow("other key") << "other key"
                               << "andere sleutel";
    QTest::newRow("no signature") << "none"
                                  << "ontbreekt";
    QTest::newRow("old release") << "old release"
                                 << "niet nieuwer dan de draaiende versie";
}

// The bridge never checks these files here: the release goes to the updater straight away, and the
// "none" row gives it no signature at all.
void TestUpdate::updaterChecksTheSignatureItself() {
    QFETCH(QString, signature);
    QFETCH(QString, reason);
    TestFolder folder;
    const QString program = installProgram(folder.path());
    const QByteArray original = folder.read(QStringLiteral("DravelRVX"));
    QVERIFY(QDir().mkpath(folder.path(QStringLiteral("TempDownloads"))));
    const QString release = folder.path(QStringLiteral("TempDownloads/DravelRVX"));
    QVERIFY(QFile::copy(QStringLiteral(RVX_PROGRAM_NEXT), release));
    if (signature == u"other key")
        otherSigner_->sign(release, QStringLiteral("DravelRVX ") + nextVersion);
    else if (signature == u"old release")
        releaseSigner_->sign(release, QStringLiteral("DravelRVX 9.0.0.3"));

    QCOMPARE(runUpdater(folder.path(), release), 1);
    const QByteArray log = folder.read(QStringLiteral("RVX/LOGS/DravelUpdater.log"));
    QVERIFY2(log.contains("de update wordt geweigerd: "), log.constData());
    QVERIFY2(log.contains(reason.toUtf8()), log.constData());
    // The installed program must be byte for byte the original, with no .new file left, and the
    // refused release is removed.
    QCOMPARE(folder.read(QStringLiteral("DravelRVX")), original);
    QVERIFY(!QFile::exists(program + QStringLiteral(".new")));
    QVERIFY(!QFile::exists(release));
    QVERIFY(lockHolder(folder.path()) != 0);
    stopBridge(folder.path());
}

QTEST_GUILESS_MAIN(TestUpdate)
#include "test_update.moc"
