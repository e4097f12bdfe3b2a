// The Debian packages as an office installs them: built by CPack from this build, the service's and the
// window's, their contents and dependencies, lintian's verdict, both installed, the service booking an
// order as systemd would run it, upgraded and purged, and its retention rule.
#include "bookingfolder.h"
#include "testfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsEverythingInItsPlace_data();
    void holdsEverythingInItsPlace();
    void dependenciesAreComputed_data();
    void dependenciesAreComputed();
    void lintianFindsNoError_data();
    void lintianFindsNoError();
    void installsUpgradesAndPurges();
    void retentionRemovesOnlyOldLogsAndBackups();
    void removeKeepsTheStateAndPurgeSaysItGoes_data();
    void removeKeepsTheStateAndPurgeSaysItGoes();

private:
    TestFolder scratch_;
    QString service_;
    QString window_;
};

namespace {

struct Run {
    int exitCode = -1;
    QString output; // standard output and standard error together
};

Run run(const QString &program, const QStringList &arguments, int timeoutMs = 240000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

} // namespace

void TestPackage::initTestCase() {
    for (const auto *tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QString::fromLatin1(tool) + u" is not installed (packages cmake, dpkg-dev)"_qs));
    }
    const Run cpack =
        run(QStringLiteral("cpack"), {u"--config"_qs, QStringLiteral(RVX_BINARY_DIR "/CPackConfig.cmake"),
                                      u"-B"_qs, scratch_.path(QStringLiteral("package"))});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
    const QStringList debs = QDir(scratch_.path(QStringLiteral("package"))).entryList({u"*.deb"_qs});
    QCOMPARE(debs,
             (QStringList{u"dravelrvx-service_9.0.0.4_amd64.deb"_qs, u"dravelrvx_9.0.0.4_amd64.deb"_qs}));
    service_ = scratch_.path(u"package/"_qs + debs.at(0));
    window_ = scratch_.path(u"package/"_qs + debs.at(1));
}

namespace {

// One row per package: the service's, and the window's.
void addPackageRows(const QString &service, const QString &window) {
    QTest::addColumn<QString>("package");
    QTest::newRow("dravelrvx-service") << service;
    QTest::newRow("dravelrvx") << window;
}

} // namespace

void TestPackage::holdsEverythingInItsPlace_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("dravelrvx-service")
        << service_
        << QStringList{
               u"./usr/bin/dravelrvxd"_qs,
               u"./usr/share/dravelrvx/schema/sqlserver.sql"_qs,
               u"./usr/share/dravelrvx/schema/postgresql.sql"_qs,
               u"./usr/share/dravelrvx/schema/sqlite.sql"_qs,
               u"./usr/lib/systemd/system/dravelrvx.service"_qs,
               u"./usr/lib/tmpfiles.d/dravelrvx.conf"_qs,
               u"./usr/lib/sysusers.d/dravelrvx.conf"_qs,
               u"./usr/share/doc/dravelrvx-service/README.md"_qs,
               u"./usr/share/doc/dravelrvx-service/copyright"_qs,
               u"./usr/share/doc/dravelrvx-service/changelog.gz"_qs,
               u"./usr/share/doc/dravelrvx-service/examples/DravelRVX.xml"_qs,
               u"./usr/share/doc/dravelrvx-service/examples/inbox-outbox.conf"_qs,
               u"./usr/share/man/man1/dravelrvxd.1.gz"_qs,
           }
        << QStringList{u"/usr/bin/DravelRVX"_qs, u"DravelRVX.1.gz"_qs, u".desktop"_qs, u".svg"_qs};
    QTest::newRow("dravelrvx") << window_
                               << QStringList{
                                      u"./usr/bin/DravelRVX"_qs,
                                      u"./usr/share/applications/dravelrvx.desktop"_qs,
                                      u"./usr/share/icons/hicolor/scalable/apps/dravelrvx.svg"_qs,
                                      u"./usr/share/doc/dravelrvx/copyright"_qs,
                                      u"./usr/share/doc/dravelrvx/changelog.gz"_qs,
                                      u"./usr/share/man/man1/DravelRVX.1.gz"_qs,
                                  }
                               << QStringList{u"dravelrvxd"_qs, u"dravelrvx.service"_qs, u"/schema/"_qs};
}

void TestPackage::holdsEverythingInItsPlace() {
    QFETCH(QString, package);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    const Run contents = run(QStringLiteral("dpkg-deb"), {u"--contents"_qs, package});
    QCOMPARE(contents.exitCode, 0);
    for (const QString &path : expected)
        QVERIFY2(contents.output.contains(u' ' + path + u'\n'),
                 qPrintable(path + u"\n"_qs + contents.output));
    for (const QString &part : absent)
        QVERIFY2(!contents.output.contains(part), qPrintable(part + u"\n"_qs + contents.output));
    // Root owns every file; the program is executable by all, the rest readable by all.
    QVERIFY2(contents.output.contains(u"-rwxr-xr-x root/root"), qPrintable(contents.output));
    QVERIFY2(!contents.output.contains(u"/tests/") && !contents.output.contains(u"/bench/"),
             qPrintable(contents.output));
}

void TestPackage::dependenciesAreComputed_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("needed");
    QTest::addColumn<QStringList>("notNeeded");
    // From the libraries the program links (dpkg-shlibdeps), and the ones it loads at run time. A server
    // installs no GUI library for the service.
    QTest::newRow("dravelrvx-service") << service_
                                       << QStringList{u"libc6"_qs, u"libqt6core6"_qs, u"libqt6sql6"_qs,
                                                      u"libqt6sql6-sqlite"_qs, u"adduser"_qs}
                                       << QStringList{u"libqt6widgets6"_qs, u"libqt6gui6"_qs};
    QTest::newRow("dravelrvx") << window_
                               << QStringList{u"libqt6widgets6"_qs, u"dravelrvx-service (= 9.0.0.4)"_qs}
                               << QStringList();
}

void TestPackage::dependenciesAreComputed() {
    QFETCH(QString, package);
    QFETCH(QStringList, needed);
    QFETCH(QStringList, notNeeded);
    // CMake joins the lines of a description given as a list with ";".
    const Run description = run(QStringLiteral("dpkg-deb"), {u"--field"_qs, package, u"Description"_qs});
    QCOMPARE(description.exitCode, 0);
    QVERIFY2(!description.output.contains(u';'), qPrintable(description.output));

    const Run depends = run(QStringLiteral("dpkg-deb"), {u"--field"_qs, package, u"Depends"_qs});
    QCOMPARE(depends.exitCode, 0);
    for (const QString &name : needed)
        QVERIFY2(depends.output.contains(name), qPrintable(name + u": "_qs + depends.output));
    for (const QString &name : notNeeded)
        QVERIFY2(!depends.output.contains(name), qPrintable(name + u": "_qs + depends.output));
}

void TestPackage::lintianFindsNoError_data() {
    addPackageRows(service_, window_);
}

// Nothing lintian reports, warnings included: an administrator's own checks find nothing either.
void TestPackage::lintianFindsNoError() {
    QFETCH(QString, package);
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        QSKIP("lintian is not installed; the package was not linted");
    const Run lint = run(lintian, {u"--tag-display-limit"_qs, u"0"_qs, package});
    const QStringList complaints =
        lint.output.split(u'\n').filter(QRegularExpression(QStringLiteral("^[EW]: ")));
    QVERIFY2(complaints.isEmpty(), qPrintable(lint.output));
    qInfo("%s", qPrintable(lint.output));
}

namespace {

// dpkg on a scratch root, as an office's installer runs it on its own: the maintainer scripts outside a
// chroot (the root has no shell), with DPKG_ROOT pointing them at the root, and the libraries the
// packages depend on taken from the machine rather than from the root's empty package database.
Run dpkgOn(const QString &root, const QStringList &arguments) {
    return run(QStringLiteral("dpkg"), QStringList{u"--root="_qs + root, u"--log=/dev/null"_qs,
                                                   u"--force-script-chrootless"_qs, u"--force-depends"_qs} +
                                           arguments);
}

// The same packages under a later version: what the next build of this source would install over them.
QString laterBuild(const QString &package, const QString &folder) {
    const QString tree = folder + u"/tree"_qs;
    QDir(tree).removeRecursively();
    if (run(QStringLiteral("dpkg-deb"), {u"-R"_qs, package, tree}).exitCode != 0)
        return {};
    QFile control(tree + u"/DEBIAN/control"_qs);
    if (!control.open(QIODevice::ReadOnly))
        return {};
    QByteArray fields = control.readAll();
    control.close();
    fields.replace("9.0.0.4", "9.0.0.5");
    if (!control.open(QIODevice::WriteOnly | QIODevice::Truncate) || control.write(fields) != fields.size())
        return {};
    control.close();
    const QString later = folder + u'/' + QFileInfo(package).fileName().replace(u"9.0.0.4"_qs, u"9.0.0.5"_qs);
    const Run build = run(QStringLiteral("dpkg-deb"), {u"--root-owner-group"_qs, u"-b"_qs, tree, later});
    return build.exitCode == 0 ? later : QString();
}

// The installed service program's pre-flight check and one order booked as systemd runs it: no display,
// its working folder given.
void bookOneOrderWith(const QString &program, const QString &work) {
    prepareBookingFolder(work);
    const Run check = run(program, {u"--check"_qs, u"--folder"_qs, work});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));

    QProcess bridge;
    bridge.setProcessEnvironment(withoutDisplay());
    bridge.start(program, {u"--folder"_qs, work});
    QVERIFY(bridge.waitForStarted());
    // The first scan comes ten seconds after the start.
    QTRY_VERIFY_WITH_TIMEOUT(!acknowledgements(work).isEmpty(), 40000);
    QVERIFY2(acknowledgements(work).first().startsWith(u"Vorta_1_4711_"),
             qPrintable(acknowledgements(work).first()));
    ::kill(pid_t(bridge.processId()), SIGTERM);
    QVERIFY(bridge.waitForFinished(20000));
    QCOMPARE(bridge.exitCode(), 0);
    QVERIFY2(QString::fromLocal8Bit(bridge.readAllStandardOutput()).contains(u" - order: 4711"),
             "log not on stdout");
}

QString installedVersion(const QString &root, const QString &package) {
    const Run query = run(QStringLiteral("dpkg-query"),
                          {u"--root="_qs + root, u"-W"_qs, u"-f=${Status} ${Version}"_qs, package});
    return query.exitCode == 0 ? query.output : QString();
}

} // namespace

// Both packages through their whole life in a scratch root: installed (the service's user made in the
// root's own account files), the installed service program checked and booking an order, upgraded to the
// next build with the state kept, and purged with the state gone and the user kept.
void TestPackage::installsUpgradesAndPurges() {
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty())
        QSKIP("dpkg is not installed; the packages were not installed");
    TestFolder root;
    root.mkdir(QStringLiteral("var/lib/dpkg/info"));
    root.mkdir(QStringLiteral("var/lib/dpkg/updates"));
    root.mkdir(QStringLiteral("etc"));
    root.write(QStringLiteral("var/lib/dpkg/status"), "");

    const Run install = dpkgOn(root.path(), {u"--install"_qs, service_, window_});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    QCOMPARE(installedVersion(root.path(), u"dravelrvx"_qs), u"install ok installed 9.0.0.4"_qs);
    const auto hasServiceUser = [&root] {
        QFile accounts(root.path(QStringLiteral("etc/passwd")));
        return accounts.open(QIODevice::ReadOnly) && accounts.readAll().contains("dravelrvx:x:");
    };
    QVERIFY2(hasServiceUser(), "the service's user was not made in the root");
    QVERIFY(root.exists(QStringLiteral("usr/bin/DravelRVX")));

    bookOneOrderWith(root.path(QStringLiteral("usr/bin/dravelrvxd")), scratch_.path(QStringLiteral("work")));
    if (QTest::currentTestFailed())
        return;

    root.write(QStringLiteral("var/lib/dravelrvx/DravelRVX.xml"), "<Configuration/>");
    const QString later = scratch_.mkdir(QStringLiteral("later"));
    const QString laterService = laterBuild(service_, later);
    const QString laterWindow = laterBuild(window_, later);
    QVERIFY(!laterService.isEmpty() && !laterWindow.isEmpty());
    const Run upgrade = dpkgOn(root.path(), {u"--install"_qs, laterService, laterWindow});
    QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.output));
    QCOMPARE(installedVersion(root.path(), u"dravelrvx-service"_qs), u"install ok installed 9.0.0.5"_qs);
    QVERIFY(root.exists(QStringLiteral("var/lib/dravelrvx/DravelRVX.xml")));
    const Run check = run(root.path(QStringLiteral("usr/bin/dravelrvxd")),
                          {u"--check"_qs, u"--folder"_qs, scratch_.path(QStringLiteral("work"))});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));

    const Run purge = dpkgOn(root.path(), {u"--purge"_qs, u"dravelrvx"_qs, u"dravelrvx-service"_qs});
    QVERIFY2(purge.exitCode == 0, qPrintable(purge.output));
    QVERIFY2(purge.output.contains(u"/var/lib/dravelrvx wordt verwijderd"), qPrintable(purge.output));
    for (const auto *gone : {"usr/bin/dravelrvxd", "usr/bin/DravelRVX", "var/lib/dravelrvx"})
        QVERIFY2(!root.exists(QString::fromLatin1(gone)), gone);
    const QString afterPurge = installedVersion(root.path(), u"dravelrvx-service"_qs);
    QVERIFY2(afterPurge.isEmpty() || afterPurge.startsWith(u"unknown ok not-installed"),
             qPrintable(afterPurge));
    QVERIFY2(hasServiceUser(), "a purge keeps the system user");
}

// The package's retention rule, applied by systemd-tmpfiles to a scratch root as its daily clean-up
// would: old log files and backups go, the progress journal, the log dumps and anything new stay.
void TestPackage::retentionRemovesOnlyOldLogsAndBackups() {
    const QString tmpfiles = QStandardPaths::findExecutable(QStringLiteral("systemd-tmpfiles"));
    if (tmpfiles.isEmpty())
        QSKIP("systemd-tmpfiles is not installed (package systemd); the retention was not tried");
    const QString root = scratch_.path(QStringLiteral("retention"));
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {u"-x"_qs, service_, root}).exitCode, 0);
    const QDir state(root + u"/var/lib/dravelrvx"_qs);
    const QStringList old{u"RVX/LOGS/RVX20260101000000.LOG"_qs, u"RVX/BACKUPS/IN/a.xml"_qs,
                          u"RVX/BACKUPS/UIT/Vorta_1_1_000000.xml"_qs};
    const QStringList kept{u"RVX/LOGS/RVX20261213000000.LOG"_qs, u"RVX/VOORTGANG/voortgang.jsonl"_qs,
                           u"RVX/131226000000.TXT"_qs, u"DravelRVX.xml"_qs};
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-100);
    for (const QString &file : old + kept) {
        QVERIFY(state.mkpath(QFileInfo(file).path()));
        QFile made(state.filePath(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
        if (file != kept.first()) // the newest log file
            QVERIFY(made.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    const Run clean = run(tmpfiles, {u"--root="_qs + root, u"--clean"_qs, u"dravelrvx.conf"_qs});
    QVERIFY2(clean.exitCode == 0, qPrintable(clean.output));
    for (const QString &file : old)
        QVERIFY2(!state.exists(file), qPrintable(file));
    for (const QString &file : kept)
        QVERIFY2(state.exists(file), qPrintable(file));
}

void TestPackage::removeKeepsTheStateAndPurgeSaysItGoes_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("stateStays");
    QTest::newRow("remove") << u"remove"_qs << true;
    QTest::newRow("purge") << u"purge"_qs << false;
}

// The service package's own script after "apt remove" and "apt purge" of an enabled service, run on a
// scratch root as dpkg --root runs it; systemd's tools are out of its reach, so only files are touched.
void TestPackage::removeKeepsTheStateAndPurgeSaysItGoes() {
    QFETCH(QString, action);
    QFETCH(bool, stateStays);
    TestFolder root;
    const QString control = root.path(QStringLiteral("control"));
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {u"-e"_qs, service_, control}).exitCode, 0);
    const QString tools = root.mkdir(QStringLiteral("tools"));
    QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("rm")), tools + u"/rm"_qs));
    const QString link = u"etc/systemd/system/multi-user.target.wants/dravelrvx.service"_qs;
    root.mkdir(QStringLiteral("etc/systemd/system/multi-user.target.wants"));
    QVERIFY(QFile::link(u"/usr/lib/systemd/system/dravelrvx.service"_qs, root.path(link)));
    root.write(QStringLiteral("var/lib/dravelrvx/DravelRVX.xml"), "<Configuration/>");
    root.write(QStringLiteral("var/lib/dravelrvx/RVX/LOGS/RVX20261213000000.LOG"), "log");

    QProcess script;
    QProcessEnvironment environment;
    environment.insert(u"DPKG_ROOT"_qs, root.path());
    environment.insert(u"PATH"_qs, tools);
    script.setProcessEnvironment(environment);
    script.start(u"/bin/sh"_qs, {control + u"/postrm"_qs, action});
    QVERIFY(script.waitForFinished(20000));
    QCOMPARE(script.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(script.readAllStandardError());
    QCOMPARE(root.exists(QStringLiteral("var/lib/dravelrvx/DravelRVX.xml")), stateStays);
    QCOMPARE(QFileInfo(root.path(link)).isSymLink(), stateStays);
    QCOMPARE(said.contains(u"/var/lib/dravelrvx wordt verwijderd"), !stateStays);
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
