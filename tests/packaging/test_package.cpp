// The Debian package as an office installs it: built by CPack from this build, its contents and
// dependencies, lintian's verdict, and the unpacked program booking an order as the service would.
#include "bookingfolder.h"
#include "testfolder.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsEverythingInItsPlace();
    void dependenciesAreComputed();
    void lintianFindsNoError();
    void unpackedProgramBooksAnOrder();

private:
    TestFolder scratch_;
    QString package_;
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
    QCOMPARE(debs.size(), 1);
    QCOMPARE(debs.first(), u"dravelrvx_9.0.0.4_amd64.deb"_qs);
    package_ = scratch_.path(u"package/"_qs + debs.first());
}

void TestPackage::holdsEverythingInItsPlace() {
    const Run contents = run(QStringLiteral("dpkg-deb"), {u"--contents"_qs, package_});
    QCOMPARE(contents.exitCode, 0);
    const QStringList expected{
        u"./usr/bin/DravelRVX"_qs,
        u"./usr/bin/dravelrvxd"_qs,
        u"./usr/share/dravelrvx/schema/sqlserver.sql"_qs,
        u"./usr/share/dravelrvx/schema/postgresql.sql"_qs,
        u"./usr/share/dravelrvx/schema/sqlite.sql"_qs,
        u"./usr/lib/systemd/system/dravelrvx.service"_qs,
        u"./usr/share/applications/dravelrvx.desktop"_qs,
        u"./usr/share/icons/hicolor/scalable/apps/dravelrvx.svg"_qs,
        u"./usr/share/doc/dravelrvx/README.md"_qs,
        u"./usr/share/doc/dravelrvx/copyright"_qs,
        u"./usr/share/doc/dravelrvx/changelog.gz"_qs,
        u"./usr/share/man/man1/DravelRVX.1.gz"_qs,
        u"./usr/share/man/man1/dravelrvxd.1.gz -> DravelRVX.1.gz"_qs,
    };
    for (const QString &path : expected)
        QVERIFY2(contents.output.contains(u' ' + path + u'\n'),
                 qPrintable(path + u"\n"_qs + contents.output));
    // Root owns every file; the program is executable by all, the rest readable by all.
    QVERIFY2(contents.output.contains(u"-rwxr-xr-x root/root"), qPrintable(contents.output));
    QVERIFY2(!contents.output.contains(u"/tests/") && !contents.output.contains(u"/bench/"),
             qPrintable(contents.output));
}

void TestPackage::dependenciesAreComputed() {
    const Run depends = run(QStringLiteral("dpkg-deb"), {u"--field"_qs, package_, u"Depends"_qs});
    QCOMPARE(depends.exitCode, 0);
    // From the libraries the program links (dpkg-shlibdeps), and the ones it loads at run time.
    for (const auto *package :
         {"libc6", "libqt6core6", "libqt6sql6", "libqt6widgets6", "libqt6sql6-sqlite", "adduser"})
        QVERIFY2(depends.output.contains(QString::fromLatin1(package)), qPrintable(depends.output));
}

void TestPackage::lintianFindsNoError() {
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        QSKIP("lintian is not installed; the package was not linted");
    const Run lint = run(lintian, {u"--tag-display-limit"_qs, u"0"_qs, package_});
    const QStringList errors = lint.output.split(u'\n').filter(QRegularExpression(QStringLiteral("^E: ")));
    QVERIFY2(errors.isEmpty(), qPrintable(lint.output));
    qInfo("%s", qPrintable(lint.output));
}

// As the service runs it, but from a scratch root: the service program, its working folder given, no
// display.
void TestPackage::unpackedProgramBooksAnOrder() {
    const QString root = scratch_.path(QStringLiteral("root"));
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {u"-x"_qs, package_, root}).exitCode, 0);
    const QString work = scratch_.path(QStringLiteral("work"));
    prepareBookingFolder(work);

    QProcess bridge;
    bridge.setProcessEnvironment(withoutDisplay());
    bridge.start(root + u"/usr/bin/dravelrvxd"_qs, {u"--folder"_qs, work});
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

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
