/*
 * Checks the version comparison that decides whether an offered build counts as newer, and the
 * section name taken from the program's command line. Versions are compared as whole strings,
 * character by character, so their numeric parts are never read as numbers. The section name is
 * the file name of the first argument up to its first dot. In the row whose first argument is
 * RUNDLL32.EXE, the name comes from the second argument instead, again up to its first dot.
 */
#include "core/update/programsection.h"
#include "core/update/versionrule.h"

#include <QTest>

// The version rule and the section name: the two rules that decide which manifest entry is read and
// whether it is offered.
class TestVersionRule : public QObject {
    Q_OBJECT

private slots:
    void newer_data();
    void newer();
    void sectionName_data();
    void sectionName();
};

void TestVersionRule::newer_data() {
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("isNewer");
    const auto row = [](const char *running, const char *offered, bool newer) {
        QTest::addRow("%s < %s", running, offered)
            << QString::fromLatin1(running) << QString::fromLatin1(offered) << newer;
    };
    row("9.0.0.4", "9.0.0.5", true);
    row("9.0.0.4", "9.0.0.4", false);
    row("9.0.0.4", "9.0.0.10", false); // compared as text
    row("9.0.0.10", "9.0.0.4", true);
    // A longer string that begins with the running version counts as newer.
    row("9.0.0.4", "9.0.0.4a", true);
    row("9.0.0.4a", "9.0.0.4", false);
    // Any non-empty offer is newer than an empty running version, and an empty offer never is.
    row("", "0", true);
    row("", "", false);
    row("9.0.0.4", "", false);
    row("9.0.0.A", "9.0.0.a", true); // case matters: "A" is below "a"
    row("10.0.0.0", "9.0.0.0", true);
}

void TestVersionRule::newer() {
    QFETCH(QString, running);
    QFETCH(QString, offered);
    QFETCH(bool, isNewer);
    QCOMPARE(isNewerVersion(running, offered), isNewer);
}

void TestVersionRule::sectionName_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    const auto row = [](const char *tag, QStringList arguments, const char *name) {
        QTest::newRow(tag) << arguments << QString::fromLatin1(name);
    };
    row("windows executable", {QStringLiteral("C:\\Program Files\\Dravel\\DravelRVX.exe")}, "DravelRVX");
    row("linux executable", {QStringLiteral("/opt/dravel/DravelRVX")}, "DravelRVX");
    row("first dot ends it", {QStringLiteral("/opt/DravelRVX.new.exe")}, "DravelRVX");
    row("library host",
        {QStringLiteral("C:\\Windows\\system32\\RUNDLL32.EXE"),
         QStringLiteral("C:\\lib\\DravelLib.dll,Start extra")},
        "DravelLib");
    // With no arguments the name is empty.
    row("no arguments", {}, "");
}

void TestVersionRule::sectionName() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QCOMPARE(programSectionName(arguments), name);
}

QTEST_GUILESS_MAIN(TestVersionRule)
#include "test_versionrule.moc"
