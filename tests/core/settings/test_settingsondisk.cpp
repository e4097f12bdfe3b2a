// The settings file belongs to the administrator too: what is edited on disk while the bridge runs is
// never overwritten, and can be taken in without a restart.
#include "core/settings/settings.h"
#include "core/settings/settingsfile.h"
#include "testfolder.h"

#include <QFile>
#include <QTest>

namespace {

QByteArray fileWith(const QByteArray &entries) {
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Configuration>\r\n  <Hoofdscherm>\r\n" +
           entries + "  </Hoofdscherm>\r\n</Configuration>\r\n";
}

// Holds RVX_BDR 7 and xLoginDatabase rvx; later checks read 7 back as proof that a failed reload
// left the loaded settings untouched.
const QByteArray original = fileWith("    <RVX_BDR_Text>7</RVX_BDR_Text>\r\n"
                                     "    <xLoginDatabase_Text>rvx</xLoginDatabase_Text>\r\n");

// A bridge that has read the file and restored its settings.
struct Running {
    // Loads the file first and then restores from it, so the settings match what was read; the
    // window placement is restored into a local and discarded.
    explicit Running(const QString &path)
        : file(path) {
        file.LoadSettingsFile();
        WindowPlacement placement;
        file.RestoreSettings(settings, placement);
    }
    // Saves with a default placement and then flushes; the tests treat an empty return as "file
    // written" and any text as the reason it was not.
    QString stop() {
        file.SaveSettings(settings, WindowPlacement());
        return file.FlushSettingsFile();
    }
    SettingsFile file;
    Settings settings;
};

} // namespace

class TestSettingsOnDisk : public QObject {
    Q_OBJECT

private slots:
    void fileChangedSinceReadIsKept_data();
    void fileChangedSinceReadIsKept();
    void reloadTakesWhatTheOperatorLeftAlone();
    void reloadOfAnUnusableFileChangesNothing_data();
    void reloadOfAnUnusableFileChangesNothing();
};

// The expectation is that the file is kept exactly when what is on disk at stop differs from what
// was there when it was read, including a file that appears or disappears.
void TestSettingsOnDisk::fileChangedSinceReadIsKept_data() {
    QTest::addColumn<QByteArray>("atStart");   // empty: no file
    QTest::addColumn<QByteArray>("meanwhile"); // empty: removed (or still none)
    QTest::addColumn<bool>("kept");
    QTest::newRow("unchanged: written") << original << original << false;
    // An appended XML comment changes no setting, yet the file still counts as changed, so a mere
    // difference in bytes is enough to keep it.
    QTest::newRow("edited") << original << original + "<!-- -->" << true;
    QTest::newRow("removed") << original << QByteArray() << true;
    QTest::newRow("made where there was none") << QByteArray() << original << true;
    QTest::newRow("still none: written") << QByteArray() << QByteArray() << false;
}

void TestSettingsOnDisk::fileChangedSinceReadIsKept() {
    QFETCH(QByteArray, atStart);
    QFETCH(QByteArray, meanwhile);
    QFETCH(bool, kept);
    TestFolder folder;
    const QString path = folder.path(QStringLiteral("DravelRVX.xml"));
    if (!atStart.isEmpty())
        folder.write(QStringLiteral("DravelRVX.xml"), atStart);
    // The bridge reads before the edit, and the setText gives the stop a pending value, so a
    // skipped write cannot pass unnoticed.
    Running bridge(path);
    bridge.settings.setText(Setting::RVX_BDR, QStringLiteral("8"));
    if (meanwhile.isEmpty())
        QFile::remove(path);
    else
        folder.write(QStringLiteral("DravelRVX.xml"), meanwhile);

    const QString said = bridge.stop();
    QCOMPARE(!said.isEmpty(), kept);
    if (kept) {
        QVERIFY2(said.contains(u"gewijzigd sinds het werd ingelezen"), qPrintable(said));
        // The file is neither recreated nor overwritten: it exists only when the edit made it, and
        // then byte for byte as edited.
        QCOMPARE(QFile::exists(path), !meanwhile.isEmpty());
        if (!meanwhile.isEmpty())
            QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), meanwhile);
        return;
    }
    QVERIFY(folder.read(QStringLiteral("DravelRVX.xml")).contains("<RVX_BDR_Text>8</RVX_BDR_Text>"));
    // What the bridge wrote itself is no change of the administrator's: a second write goes through.
    bridge.settings.setText(Setting::RVX_BDR, QStringLiteral("9"));
    // The first stop wrote the file, so the second compares against that write; here it must
    // succeed and carry 9.
    QCOMPARE(bridge.stop(), QString());
    QVERIFY(folder.read(QStringLiteral("DravelRVX.xml")).contains("<RVX_BDR_Text>9</RVX_BDR_Text>"));
}

// In the window the operator may have typed a value since the start: that one stays, the others follow
// the file, and the file written at the end holds both.
void TestSettingsOnDisk::reloadTakesWhatTheOperatorLeftAlone() {
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("DravelRVX.xml"), original);
    Running bridge(path);
    bridge.settings.setText(Setting::xLoginDatabase, QStringLiteral("getypt"));
    folder.write(QStringLiteral("DravelRVX.xml"),
                 fileWith("    <RVX_BDR_Text>12</RVX_BDR_Text>\r\n"
                          "    <xLoginDatabase_Text>bestand</xLoginDatabase_Text>\r\n"
                          "    <xPaswoordSQL_Text>nieuw-geheim</xPaswoordSQL_Text>\r\n"
                          "    <RVX_Controle_Checked>yes</RVX_Controle_Checked>\r\n"));

    // The edit changes RVX_BDR 7 to 12, adds the password and the flag, and renames the login
    // database, which the operator had already typed over.
    const QStringList lines = bridge.file.ReloadSettingsFile(bridge.settings);
    QCOMPARE(bridge.settings.text(Setting::RVX_BDR), u"12"_qs);
    QCOMPARE(bridge.settings.text(Setting::xLoginDatabase), u"getypt"_qs);
    QCOMPARE(bridge.settings.text(Setting::xPaswoordSQL), u"nieuw-geheim"_qs);
    QVERIFY(bridge.settings.flag(Setting::RVX_Controle));
    // There is one heading line plus one line each for RVX_BDR, RVX_Controle, xPaswoordSQL and the
    // kept xLoginDatabase.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(0).contains(u"opnieuw ingelezen"));
    QVERIFY(lines.contains(u" - Instelling RVX_BDR gewijzigd: \"7\" wordt \"12\""_qs));
    QVERIFY(lines.contains(u" - Instelling RVX_Controle gewijzigd: \"FALSE\" wordt \"TRUE\""_qs));
    QVERIFY(lines.contains(u" - Instelling xPaswoordSQL gewijzigd"_qs));
    QVERIFY(lines.filter(u"xLoginDatabase blijft zoals in het venster ingevuld"_qs).size() == 1);
    // The password line names the setting only, and no line carries its value.
    QVERIFY(!lines.join(u'\n').contains(u"nieuw-geheim"));

    // The file read again is the one the end compares with, so the operator's value is written.
    QCOMPARE(bridge.stop(), QString());
    const QByteArray written = folder.read(QStringLiteral("DravelRVX.xml"));
    QVERIFY(written.contains("<xLoginDatabase_Text>getypt</xLoginDatabase_Text>"));
    QVERIFY(written.contains("<RVX_BDR_Text>12</RVX_BDR_Text>"));
}

// The three cases are a missing file, bytes that are not well-formed XML, and valid XML whose
// FormVersion is not usable.
void TestSettingsOnDisk::reloadOfAnUnusableFileChangesNothing_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty: removed
    QTest::addColumn<QString>("reason");
    QTest::newRow("removed") << QByteArray() << u"het bestand ontbreekt"_qs;
    QTest::newRow("not XML") << QByteArray("<Configuration><Hoofdscherm>") << u"geen geldige XML"_qs;
    QTest::newRow("unusable layout version")
        << fileWith("    <FormVersion>x</FormVersion>\r\n    <RVX_BDR_Text>12</RVX_BDR_Text>\r\n")
        << u"FormVersion"_qs;
}

void TestSettingsOnDisk::reloadOfAnUnusableFileChangesNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TestFolder folder;
    const QString path = folder.write(QStringLiteral("DravelRVX.xml"), original);
    Running bridge(path);
    if (bytes.isEmpty())
        QFile::remove(path);
    else
        folder.write(QStringLiteral("DravelRVX.xml"), bytes);

    const QStringList lines = bridge.file.ReloadSettingsFile(bridge.settings);
    // A single error line is expected, and the reason names the cause per case.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(u" - ERR: ") && lines.first().contains(reason) &&
                 lines.first().contains(u"de huidige instellingen blijven gelden"),
             qPrintable(lines.first()));
    // Still 7 from the first load; the 12 in the unusable file was not taken in.
    QCOMPARE(bridge.settings.text(Setting::RVX_BDR), u"7"_qs);
    // The reload writes no file back: a removed file stays gone, and nothing but DravelRVX.xml is
    // left in the folder.
    QCOMPARE(folder.list(QString()), bytes.isEmpty() ? QStringList() : QStringList{u"DravelRVX.xml"_qs});
}

// Runs the test under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSettingsOnDisk)
#include "test_settingsondisk.moc"
