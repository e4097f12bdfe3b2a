// The command line as a Linux user types it: the mode and working folder it asks for, and a clear Dutch
// refusal of anything else.
#include "core/bridge/launchoptions.h"

#include <QDir>
#include <QTest>

// parse runs each parse_data row through parseLaunchOptions. The text column is only a substring
// of the printed text, so longer help or refusals still match.
class TestLaunchOptions : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void helpNamesEveryOption();
    void workingFolderIsAbsolute();
};

using Mode = LaunchOptions::Mode;
// This registration lets Mode be a QTest column and a QFETCH type.
Q_DECLARE_METATYPE(LaunchOptions::Mode)

void TestLaunchOptions::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text"); // part of the printed text

    // An empty expected text is contained in any string, so rows that print nothing pass the text
    // check trivially.
    QTest::newRow("nothing: the window") << QStringList{} << Mode::Window << QString() << QString();
    QTest::newRow("headless") << QStringList{u"--headless"_qs} << Mode::Headless << QString() << QString();
    QTest::newRow("headless in a folder") << QStringList{u"--headless"_qs, u"--folder"_qs, u"/var/lib/x"_qs}
                                          << Mode::Headless << u"/var/lib/x"_qs << QString();
    // The "--folder=value" form keeps spaces, because the whole value arrives as one argument.
    QTest::newRow("folder with =") << QStringList{u"--folder=/srv/a b"_qs} << Mode::Window << u"/srv/a b"_qs
                                   << QString();
    // A relative folder stays exactly as typed here. It is made absolute only by workingFolder.
    QTest::newRow("test database") << QStringList{u"--test-database"_qs, u"--folder"_qs, u"w"_qs}
                                   << Mode::TestDatabase << u"w"_qs << QString();
    QTest::newRow("check") << QStringList{u"--check"_qs, u"--folder"_qs, u"/var/lib/x"_qs} << Mode::Check
                           << u"/var/lib/x"_qs << QString();
    QTest::newRow("version") << QStringList{u"--version"_qs} << Mode::Version << QString()
                             << u"DravelRVX 9.0.0.4\n"_qs;
    // --help wins even when another option follows it, and the later option is not reported.
    QTest::newRow("help before another option")
        << QStringList{u"--help"_qs, u"--headless"_qs} << Mode::Help << QString() << u"Gebruik: DravelRVX"_qs;
    QTest::newRow("-h") << QStringList{u"-h"_qs} << Mode::Help << QString() << u"--folder <map>"_qs;

    QTest::newRow("unknown option") << QStringList{u"--headles"_qs} << Mode::Invalid << QString()
                                    << u"Onbekende optie: --headles"_qs;
    // --folder as the last argument has no value, which makes the whole command line Invalid.
    QTest::newRow("folder without its value")
        << QStringList{u"--headless"_qs, u"--folder"_qs} << Mode::Invalid << QString()
        << u"Bij --folder hoort een map."_qs;
    // An empty value after "=" is refused with the same text as a missing value.
    QTest::newRow("empty folder") << QStringList{u"--folder="_qs} << Mode::Invalid << QString()
                                  << u"Bij --folder hoort een map."_qs;
    QTest::newRow("stray argument") << QStringList{u"--headless"_qs, u"/tmp"_qs} << Mode::Invalid << QString()
                                    << u"Onverwacht argument: /tmp"_qs;
    // At most one mode option is allowed. The refusal names both options in the order they were
    // typed.
    QTest::newRow("two modes") << QStringList{u"--headless"_qs, u"--test-database"_qs} << Mode::Invalid
                               << QString() << u"--headless en --test-database gaan niet samen"_qs;
    QTest::newRow("check and headless") << QStringList{u"--check"_qs, u"--headless"_qs} << Mode::Invalid
                                        << QString() << u"--headless en --check gaan niet samen"_qs;
}

void TestLaunchOptions::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(Mode, mode);
    QFETCH(QString, folder);
    QFETCH(QString, text);

    // The program path is put first, where the real command line has it, so the parser must skip
    // it.
    const LaunchOptions options = parseLaunchOptions(QStringList{u"/usr/bin/DravelRVX"_qs} + arguments);
    QCOMPARE(options.mode, mode);
    QCOMPARE(options.folder, folder);
    QVERIFY2(options.text.contains(text), qPrintable(options.text));
    // Every refusal must end by pointing the user to --help.
    if (mode == Mode::Invalid)
        QVERIFY(options.text.contains(u"Zie --help"));
}

void TestLaunchOptions::helpNamesEveryOption() {
    const QString help = parseLaunchOptions({u"DravelRVX"_qs, u"--help"_qs}).text;
    for (const auto option :
         {u"--headless", u"--test-database", u"--check", u"--folder", u"--version", u"--help"})
        QVERIFY2(help.contains(option), qPrintable(help));
    // The help must not contain the English headings "Usage" or "Options".
    QVERIFY2(!help.contains(u"Usage") && !help.contains(u"Options"), qPrintable(help));
}

void TestLaunchOptions::workingFolderIsAbsolute() {
    LaunchOptions options;
    // Default options have an empty folder, so the program folder passed as the second argument is
    // returned unchanged.
    QCOMPARE(workingFolder(options, u"/opt/rvx"_qs), u"/opt/rvx"_qs);
    options.folder = u"data/../work/"_qs;
    // A relative folder is resolved against the current directory and cleaned. For example,
    // "data/../work/" becomes "<current>/work", without the trailing slash.
    QCOMPARE(workingFolder(options, u"/opt/rvx"_qs), QDir::current().absoluteFilePath(u"work"_qs));
}

QTEST_GUILESS_MAIN(TestLaunchOptions)
#include "test_launchoptions.moc"
