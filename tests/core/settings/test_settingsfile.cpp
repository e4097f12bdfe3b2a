/*
 * Runs SettingsFile through whole program runs against real files in a TestFolder.
 * LoadSettingsFile reads the file and returns a log message, RestoreSettings fills a Settings and
 * a WindowPlacement, SaveSettings takes them back into the copy held in memory, and
 * FlushSettingsFile writes that copy out. The cases cover the written byte layout, round trips of
 * every setting and of awkward text, decoding of references, unknown content kept in place, and
 * files that are read-only, broken or blocked. A randomised round trip ends the set. runOnce and
 * restoreFrom build the runs, and the other helpers build files or check settings.
 */
#include "core/platform/ansicodepage.h"
#include "core/settings/settings.h"
#include "core/settings/settingsfile.h"
#include "core/settings/settingsxmldom.h"
#include "core/settings/settingsxmlreader.h"
#include "testfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

namespace {

// The declaration names iso-8859-1, yet values are read as Windows-1252 whatever it says, as a
// test below shows.
const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";

// A file as the bridge lays it out, holding the given entry lines (each without indentation or line end).
QByteArray fileWithEntries(const QList<QByteArray> &entries) {
    // CR LF line ends and two spaces of indentation per level match what the writer produces, so
    // the written bytes can be compared whole.
    QByteArray bytes = declaration + "<Configuration>\r\n  <Hoofdscherm>\r\n";
    for (const QByteArray &entry : entries)
        bytes += "    " + entry + "\r\n";
    return bytes + "  </Hoofdscherm>\r\n</Configuration>\r\n";
}

QByteArray entry(const QByteArray &name, const QByteArray &value) {
    // An empty value gives a self-closing element, the form the writer uses for empty text.
    if (value.isEmpty())
        return "<" + name + "/>";
    return "<" + name + ">" + value + "</" + name + ">";
}

// Flags 2, 96 pixels per inch and a 1920x1080 screen. The screen size becomes part of the
// per-screen entry names, such as NormPos_1920x1080_.
WindowPlacement fullHdPlacement() {
    WindowPlacement placement;
    placement.flags = 2;
    placement.pixelsPerInch = 96;
    placement.screen = QSize(1920, 1080);
    placement.minMaxPos = {-1, -1, -8, -30};
    placement.normPos = {579, 278, 1341, 802};
    return placement;
}

// One run of the bridge: load, restore, let change alter the settings, save and write the file.
// Returns the log message of the load.
QString runOnce(const QString &path, const std::function<void(Settings &)> &change = {}) {
    SettingsFile file(path);
    const QString message = file.LoadSettingsFile();
    Settings settings;
    WindowPlacement placement = fullHdPlacement();
    // The placement passed in is filled from the file, but the save below ignores it.
    file.RestoreSettings(settings, placement);
    if (change)
        change(settings);
    // The save uses a fresh placement rather than the restored one, so every run writes the same
    // placement values.
    file.SaveSettings(settings, fullHdPlacement());
    // Only the flush touches the disk; SaveSettings alone changes the copy in memory, as
    // markersAndTheSaveBeforeRestore shows.
    file.FlushSettingsFile();
    return message;
}

// Settings sits behind a unique_ptr because, being a QObject with a changed signal, it cannot be
// moved, while a Restored must be returned by value.
struct Restored {
    QString message;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>();
    WindowPlacement placement;
};

Restored restoreFrom(const QString &path, QSize screen = QSize(1920, 1080)) {
    Restored restored;
    SettingsFile file(path);
    restored.message = file.LoadSettingsFile();
    // Only the screen is set before the restore, because it decides which per-screen entries
    // apply.
    restored.placement.screen = screen;
    file.RestoreSettings(*restored.settings, restored.placement);
    return restored;
}

// Every text setting changed from its default, every flag turned over: a restore that misses one shows.
void changeEverySetting(Settings &settings) {
    // Each flag is set to the opposite of its default and each text to its own name plus a suffix,
    // so every value differs from its default and from every other value.
    for (const SettingDefinition &d : settingDefinitions()) {
        if (d.kind == SettingKind::Flag)
            settings.setFlag(d.setting, !d.defaultFlag);
        else
            settings.setText(d.setting, QStringLiteral("%1-waarde").arg(settingName(d.setting)));
    }
}

// The expected values come from changeEverySetting itself. Only the setting given as except must
// hold its default instead.
void verifyEverySettingChanged(const Settings &settings, std::optional<Setting> except = std::nullopt) {
    Settings changed;
    changeEverySetting(changed);
    const Settings defaults;
    for (const SettingDefinition &d : settingDefinitions()) {
        // Comparing a Setting with the optional is false when except is empty, so then every
        // setting is expected changed.
        const Settings &expected = d.setting == except ? defaults : changed;
        if (d.kind == SettingKind::Flag)
            QVERIFY2(settings.flag(d.setting) == expected.flag(d.setting), d.name);
        else
            QCOMPARE(settings.text(d.setting), expected.text(d.setting));
    }
}

// The file's owner, group and other permissions, without the ones of whoever runs the test.
QFileDevice::Permissions fileMode(const QString &path) {
    const auto runner = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    return QFileInfo(path).permissions() & ~runner;
}

// A new Settings holds the defaults, so each setting is compared against it.
void verifyAllDefaults(const Settings &settings) {
    const Settings defaults;
    for (const SettingDefinition &d : settingDefinitions()) {
        if (d.kind == SettingKind::Flag)
            QVERIFY2(settings.flag(d.setting) == defaults.flag(d.setting), d.name);
        else
            QCOMPARE(settings.text(d.setting), defaults.text(d.setting));
    }
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void firstRunWritesTheDefaultsInTheirOrder();
    void everySettingSurvivesARestart();
    void valuesAreEscapedAndComeBack_data();
    void valuesAreEscapedAndComeBack();
    void referencesAreDecodedOnce_data();
    void referencesAreDecodedOnce();
    void fileIsReadAsWindows1252WhateverItDeclares();
    void unknownContentStaysInPlace();
    void handEditedFileSettlesAfterOneRun_data();
    void handEditedFileSettlesAfterOneRun();
    void flagWords_data();
    void flagWords();
    void missingEntryKeepsItsDefault();
    void entriesWithoutAField_data();
    void entriesWithoutAField();
    void unusableFormVersionRestoresNothing_data();
    void unusableFormVersionRestoresNothing();
    void placementPrefersTheCurrentScreen();
    void markersAndTheSaveBeforeRestore();
    void readOnlyFileIsNeverChanged();
    void brokenFileIsMovedAside_data();
    void brokenFileIsMovedAside();
    void unusableFileIsLeftAlone_data();
    void unusableFileIsLeftAlone();
    void fileMadeReadOnlyDuringTheRunIsNotReplaced();
    void failedWriteIsSilent();
    void generatedValuesComeBackExactly();
};

void TestSettingsFile::firstRunWritesTheDefaultsInTheirOrder() {
    const TestFolder folder;
    const QString path =
        folder.path(QStringLiteral("program/DravelRVX.xml")); // the folder does not exist yet
    // There is no file and no folder yet. The load gives an empty message, and the run still makes
    // the missing folder and writes the file.
    QCOMPARE(runOnce(path), QString());

    // Entries come in the writer's own order: the form version, the placement with a per-screen
    // and a plain copy of each position, then the settings.
    const QByteArray expected = fileWithEntries({
        entry("FormVersion", "0"),
        entry("Flags", "2"),
        entry("PixelsPerInch", "96"),
        entry("MinMaxPos_1920x1080_", "-1,-1,-8,-30"),
        entry("MinMaxPos", "-1,-1,-8,-30"),
        entry("NormPos_1920x1080_", "579,278,1341,802"),
        entry("NormPos", "579,278,1341,802"),
        entry("xLoginDatabase_Text", ""),
        entry("xLoginServer_Text", ""),
        entry("xLoginSQL_Text", ""),
        entry("xPaswoordSQL_Text", ""),
        entry("RVX_BDR_Text", "1"),
        entry("RVX_DEB_Text", "1"),
        entry("RVX_FILTER_Text", "P"),
        entry("xRVXInkomend_Text", "/"),
        entry("xRVXUitgaand_Text", "/"),
        entry("RVX_Controle_Checked", "FALSE"),
        entry("RVX_Vervoerder_Text", ""),
        entry("RVX_Vervoerder2_Text", ""),
        entry("Kentekens_Checked", "FALSE"),
        entry("RVXLogboek_Checked", "TRUE"),
        entry("RVXBackup_Checked", "TRUE"),
        entry("DecimaalTeken_Text", "."),
        entry("RVX_RittenOpRekening_Checked", "FALSE"),
        entry("RVX_Taxi_Text", "T"),
        entry("RVX_Bus_Text", "B"),
        entry("RVX_Rolstoelbus_Text", "R"),
        entry("RVX_Tarief_Text", "1"),
        entry("StandaardCombinatie_Checked", "TRUE"),
        entry("RVXGebruiker_Text", "0"),
        entry("SoortVervoer_Text", "P"),
    });
    // The comparison is on bytes, so order, indentation, line ends and the empty-element form are
    // all fixed.
    QCOMPARE(folder.read(QStringLiteral("program/DravelRVX.xml")), expected);
    // It holds the password in plain.
    QCOMPARE(fileMode(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestSettingsFile::everySettingSurvivesARestart() {
    const TestFolder folder;
    const QString path = folder.path(QStringLiteral("DravelRVX.xml"));
    runOnce(path, changeEverySetting);
    const QByteArray written = folder.read(QStringLiteral("DravelRVX.xml"));

    // A new SettingsFile reads what the first run wrote, so nothing carries over in memory.
    const Restored restored = restoreFrom(path);
    QCOMPARE(restored.message, QString());
    verifyEverySettingChanged(*restored.settings);
    QCOMPARE(restored.placement.flags, 2);
    // Only the flags and the normal position are checked, because runOnce always saves
    // fullHdPlacement.
    QCOMPARE(restored.placement.normPos, fullHdPlacement().normPos);

    // A second run that changes nothing writes the same bytes: entries keep their places.
    runOnce(path);
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), written);
}

void TestSettingsFile::valuesAreEscapedAndComeBack_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("stored"); // Windows-1252 bytes

    QTest::newRow("markup") << QStringLiteral("a&b<c>d\"e'f")
                            << QByteArray("a&amp;b&lt;c&gt;d&quot;e&apos;f");
    // Characters outside Windows-1252 are written as hexadecimal references.
    QTest::newRow("euro") << QStringLiteral("/data/\u20ACuro") << QByteArray("/data/&#x20AC;uro");
    QTest::newRow("above the euro sign") << QStringLiteral("\u2122\u20AD") << QByteArray("&#x2122;&#x20AD;");
    // A character the code page holds is stored as its single byte.
    QTest::newRow("latin-1 stays one byte") << QStringLiteral("caf\u00E9") << QByteArray("caf\xE9");
    QTest::newRow("below the euro, code page") << QStringLiteral("\u2018q\u2019") << QByteArray("\x91q\x92");
    QTest::newRow("outside the code page") << QStringLiteral("\u03A9") << QByteArray("&#x3A9;");
    QTest::newRow("byte-order mark character") << QStringLiteral("a\uFEFFb") << QByteArray("a&#xFEFF;b");
    QTest::newRow("outside the BMP") << QStringLiteral("x\U0001F600") << QByteArray("x&#x1F600;");
    // A value that looks like a reference has its & escaped, so it comes back exactly as typed.
    QTest::newRow("reference text") << QStringLiteral("&amp;") << QByteArray("&amp;amp;");
    // Blanks are stored as they are, not trimmed or dropped.
    QTest::newRow("blanks only") << QStringLiteral(" ") << QByteArray(" ");
    QTest::newRow("blanks around") << QStringLiteral("  P  ") << QByteArray("  P  ");
    // A password pasted with a zero-width no-break space in front.
    QTest::newRow("leading byte-order mark character")
        << QStringLiteral("\uFEFFgeheim") << QByteArray("&#xFEFF;geheim");
    // A reader turns CR LF and a lone CR in text into LF: the CR goes as a reference, the line break stays.
    QTest::newRow("tabs and line breaks")
        << QStringLiteral("a\tb\r\nc\rd\ne\r") << QByteArray("a\tb&#x0D;\r\nc&#x0D;d\r\ne&#x0D;");
}

void TestSettingsFile::valuesAreEscapedAndComeBack() {
    QFETCH(QString, value);
    QFETCH(QByteArray, stored);
    const TestFolder folder;
    const QString path = folder.path(QStringLiteral("DravelRVX.xml"));
    // Only the password changes. Its element is then looked for in the file's bytes and read back
    // by a fresh restore.
    runOnce(path, [&](Settings &settings) { settings.setText(Setting::xPaswoordSQL, value); });

    const QByteArray file = folder.read(QStringLiteral("DravelRVX.xml"));
    // The closing tag and CR LF are part of the match, so the stored bytes must be the element's
    // whole text.
    const QByteArray expected = "<xPaswoordSQL_Text>" + stored + "</xPaswoordSQL_Text>\r\n";
    QVERIFY2(file.contains(expected), file.constData());
    QCOMPARE(restoreFrom(path).settings->text(Setting::xPaswoordSQL), value);
}

void TestSettingsFile::referencesAreDecodedOnce_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("value");

    QTest::newRow("double escaped") << QByteArray("&amp;amp;") << QStringLiteral("&amp;");
    QTest::newRow("all named") << QByteArray("&lt;&gt;&quot;&apos;&amp;") << QStringLiteral("<>\"'&");
    // Unknown names and an & with no ; after it stay as literal text; they do not make the file
    // count as broken.
    QTest::newRow("unknown name") << QByteArray("a&foo;b &bar") << QStringLiteral("a&foo;b &bar");
    QTest::newRow("named without ;") << QByteArray("&amp x") << QStringLiteral("&amp x");
    QTest::newRow("decimal") << QByteArray("&#8364;&#65;") << QStringLiteral("\u20ACA");
    QTest::newRow("hex either case") << QByteArray("&#x20ac;&#X20AC;") << QStringLiteral("\u20AC\u20AC");
    // References to the two halves of a surrogate pair join into one character.
    QTest::newRow("pair of halves") << QByteArray("&#xD83D;&#xDE00;") << QStringLiteral("\U0001F600");
    QTest::newRow("no digits") << QByteArray("&#;&#x;") << QStringLiteral("&#;&#x;");
    QTest::newRow("not closed") << QByteArray("&#65 &#x41") << QStringLiteral("&#65 &#x41");
    // References to NUL and to values past U+10FFFF are kept as their literal text.
    QTest::newRow("NUL") << QByteArray("&#0;") << QStringLiteral("&#0;");
    QTest::newRow("beyond Unicode") << QByteArray("&#x110000;&#99999999999;")
                                    << QStringLiteral("&#x110000;&#99999999999;");
    // Nothing inside CDATA is decoded.
    QTest::newRow("CDATA is literal") << QByteArray("<![CDATA[a&amp;b]]>") << QStringLiteral("a&amp;b");
}

void TestSettingsFile::referencesAreDecodedOnce() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, value);
    const TestFolder folder;
    const QString path = folder.write(QStringLiteral("DravelRVX.xml"),
                                      fileWithEntries({entry("RVX_Vervoerder_Text", stored)}));
    // The file holds just this one entry; every other setting keeps its default.
    QCOMPARE(restoreFrom(path).settings->text(Setting::RVX_Vervoerder), value);
}

void TestSettingsFile::fileIsReadAsWindows1252WhateverItDeclares() {
    const TestFolder folder;
    QByteArray bytes = fileWithEntries({entry("RVX_Vervoerder_Text", "\x80\xE9\x99")});
    // Only the declared encoding changes, so the expected text shows the bytes are still decoded
    // as Windows-1252.
    bytes.replace("iso-8859-1", "utf-8");
    const QString path = folder.write(QStringLiteral("DravelRVX.xml"), bytes);
    QCOMPARE(restoreFrom(path).settings->text(Setting::RVX_Vervoerder), QStringLiteral("\u20AC\u00E9\u2122"));
}

void TestSettingsFile::unknownContentStaysInPlace() {
    const TestFolder folder;
    // Hand-edited: other indentation, LF line ends, a comment, an attribute, a foreign section, an entry the
    // bridge does not know between two it does, and a further declaration item.
    const QByteArray handEdited = "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n"
                                  "<!-- bewerkt door beheer -->\n"
                                  "<Configuration>\n"
                                  "\t<Hoofdscherm>\n"
                                  "\t\t<SoortVervoer_Text>Z</SoortVervoer_Text>\n"
                                  "\t\t<Opmerking soort=\"a&amp;b\">Niet &lt;wissen&gt;</Opmerking>\n"
                                  "\t\t<RVX_Bus_Text>V</RVX_Bus_Text>\n"
                                  "\t</Hoofdscherm>\n"
                                  "\t<Andere><Sleutel/><Waarde>1</Waarde></Andere>\n"
                                  "</Configuration>\n";
    const QString path = folder.write(QStringLiteral("DravelRVX.xml"), handEdited);
    // The hand-edited value Z reaches the settings, so the file was read despite its layout.
    // RVX_Bus is then changed where it stands.
    runOnce(path, [](Settings &settings) {
        QCOMPARE(settings.text(Setting::SoortVervoer), QStringLiteral("Z"));
        settings.setText(Setting::RVX_Bus, QStringLiteral("W"));
    });

    const QByteArray written = folder.read(QStringLiteral("DravelRVX.xml"));
    // The declaration keeps standalone but takes the writer's version and encoding. Comment,
    // unknown element and foreign section stay where they were, rewritten with CR LF and two-space
    // indentation. Known entries that were missing are added after the last entry already in the
    // section.
    const QByteArray expectedStart = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\r\n"
                                     "<!-- bewerkt door beheer -->\r\n"
                                     "<Configuration>\r\n"
                                     "  <Hoofdscherm>\r\n"
                                     "    <SoortVervoer_Text>Z</SoortVervoer_Text>\r\n"
                                     "    <Opmerking soort=\"a&amp;b\">Niet &lt;wissen&gt;</Opmerking>\r\n"
                                     "    <RVX_Bus_Text>W</RVX_Bus_Text>\r\n"
                                     "    <FormVersion>0</FormVersion>\r\n";
    // The foreign section Andere is kept after the section, its elements now each on their own
    // line.
    const QByteArray expectedEnd = "    <RVXGebruiker_Text>0</RVXGebruiker_Text>\r\n"
                                   "  </Hoofdscherm>\r\n"
                                   "  <Andere>\r\n"
                                   "    <Sleutel/>\r\n"
                                   "    <Waarde>1</Waarde>\r\n"
                                   "  </Andere>\r\n"
                                   "</Configuration>\r\n";
    QVERIFY2(written.startsWith(expectedStart), written.constData());
    QVERIFY2(written.endsWith(expectedEnd), written.constData());
    // Each entry appears once, because an entry already in the file is updated in place, not
    // written again.
    QCOMPARE(written.count("<SoortVervoer_Text>"), 1);
    QCOMPARE(written.count("<RVX_Bus_Text>"), 1);
}

void TestSettingsFile::handEditedFileSettlesAfterOneRun_data() {
    QTest::addColumn<QByteArray>("content"); // put into the section

    QTest::newRow("comments") << QByteArray("<!-- a - b --><!---->");
    QTest::newRow("processing instructions") << QByteArray("<?doel gegevens?><?leeg?>");
    QTest::newRow("CDATA") << QByteArray("<x><![CDATA[<&>]]></x>");
    QTest::newRow("mixed content") << QByteArray("<x>tekst<y/>meer</x>");
    QTest::newRow("attribute entities") << QByteArray("<x a=\"&quot;'&lt;&#x20AC;\" b='\"'/>");
    QTest::newRow("blanks and lines") << QByteArray("<x> </x><y>a\r\nb</y><z>\r\n</z>");
    // Element names with code-page bytes must also pass through reading and writing as
    // Windows-1252.
    QTest::newRow("code page name") << QByteArray("<naam\x80\xE9>w</naam\x80\xE9>");
    QTest::newRow("references") << QByteArray("<x>&#x1F600;&#65;&amp;&foo</x>");
    QTest::newRow("control character") << QByteArray("<x>a\x01b</x>");
    QTest::newRow("breaks and tab in an attribute") << QByteArray("<x a=\"1&#9;2&#10;3&#13;4\"/>");
    QTest::newRow("text ending in CR") << QByteArray("<x>a&#13;</x><y>&#13;&#10;</y>");
    QTest::newRow("leading byte-order mark character") << QByteArray("<x a=\"&#xFEFF;1\">&#xFEFF;2</x>");
}

// The first run may change the layout; from then on, writing must give the same bytes every time.
void TestSettingsFile::handEditedFileSettlesAfterOneRun() {
    QFETCH(QByteArray, content);
    const TestFolder folder;
    const QString path = folder.write(QStringLiteral("DravelRVX.xml"), fileWithEntries({content}));
    // An empty message shows that none of these contents makes the file count as broken.
    QCOMPARE(runOnce(path), QString());
    const QByteArray first = folder.read(QStringLiteral("DravelRVX.xml"));
    // What the bridge wrote reads back, and the next run writes it unchanged.
    QCOMPARE(runOnce(path), QString());
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), first);
}

void TestSettingsFile::flagWords_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("on");

    QTest::newRow("TRUE") << QByteArray("TRUE") << true;
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("Yes") << QByteArray("Yes") << true;
    QTest::newRow("y") << QByteArray("y") << true;
    QTest::newRow("FALSE") << QByteArray("FALSE") << false;
    QTest::newRow("no") << QByteArray("no") << false;
    QTest::newRow("N") << QByteArray("N") << false;
    // A number counts as on when it is not zero, including negative and fractional ones.
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("-3") << QByteArray("-3") << true;
    QTest::newRow("2.5") << QByteArray("2.5") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("0.0") << QByteArray("0.0") << false;
    // Any other word counts as off, including a longer word that starts like a yes word.
    QTest::newRow("other word") << QByteArray("aan") << false;
    QTest::newRow("YESS") << QByteArray("YESS") << false;
    // An empty element counts as off.
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSettingsFile::flagWords() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, on);
    const TestFolder folder;
    // One flag that defaults to on and one that defaults to off, so neither result can be the default.
    const QString path = folder.write(
        QStringLiteral("DravelRVX.xml"),
        fileWithEntries({entry("RVXBackup_Checked", stored), entry("Kentekens_Checked", stored)}));
    const Restored restored = restoreFrom(path);
    QCOMPARE(restored.settings->flag(Setting::RVXBackup), on);
    QCOMPARE(restored.settings->flag(Setting::Kentekens), on);
}

void TestSettingsFile::entriesWithoutAField_data() {
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<qint64>("inboxFileLimit");
    QTest::addColumn<SqlServerEncryption>("encryption");
    QTest::addColumn<int>("takeoverSeconds");
    // 64 shifted left by 20 bits is 64 MiB, the limit when the file sets none.
    const qint64 standardLimit = qint64(64) << 20;
    // 300 is the number of seconds before a takeover when the file sets none.
    const int standardTakeover = 300;
    using enum SqlServerEncryption;
    QTest::newRow("older file without them")
        << QList<QByteArray>() << standardLimit << Checked << standardTakeover;
    QTest::newRow("raised limit, certificate unchecked, quick takeover")
        << QList<QByteArray>{entry("RVXMaxBestandMB_Text", "200"),
                             entry("SQLServerVersleuteling_Text", "zondercontrole"),
                             entry("RVXOvernameSeconden_Text", " 45 ")}
        << (qint64(200) << 20) << Unchecked << 45;
    QTest::newRow("encryption off") << QList<QByteArray>{entry("SQLServerVersleuteling_Text", "Uit")}
                                    << standardLimit << Off << standardTakeover;
    // A mistyped value must not open the connection up, lift the limit or make bridges take each
    // other's files at once.
    QTest::newRow("unusable values") << QList<QByteArray>{entry("RVXMaxBestandMB_Text", "0"),
                                                          entry("SQLServerVersleuteling_Text", "nee"),
                                                          entry("RVXOvernameSeconden_Text", "0")}
                                     << standardLimit << Checked << standardTakeover;
    // 4096 MB and 86401 seconds, one second past a day, are both refused, so the defaults stand.
    QTest::newRow("limit past what one read can hold, takeover after a day and more")
        << QList<QByteArray>{entry("RVXMaxBestandMB_Text", "4096"),
                             entry("RVXOvernameSeconden_Text", "86401")}
        << standardLimit << Checked << standardTakeover;
}

// Entries that only an administrator sets: read with the others, and kept in the file as they were.
void TestSettingsFile::entriesWithoutAField() {
    QFETCH(QList<QByteArray>, entries);
    QFETCH(qint64, inboxFileLimit);
    QFETCH(SqlServerEncryption, encryption);
    QFETCH(int, takeoverSeconds);
    const TestFolder folder;
    const QString path = folder.write(QStringLiteral("DravelRVX.xml"), fileWithEntries(entries));
    const Restored restored = restoreFrom(path);
    // fileOnly holds the values that come only from the file, with no field on screen.
    QCOMPARE(restored.settings->fileOnly().inboxFileLimit, inboxFileLimit);
    QCOMPARE(restored.settings->fileOnly().sqlServerEncryption, encryption);
    QCOMPARE(restored.settings->fileOnly().takeoverSeconds, takeoverSeconds);
    // A run that changes nothing keeps each of these entries exactly as it stood, the refused
    // values included.
    runOnce(path);
    const QByteArray written = folder.read(QStringLiteral("DravelRVX.xml"));
    for (const QByteArray &kept : entries)
        QVERIFY2(written.contains(kept), kept.constData());
    if (entries.isEmpty()) // the defaults stay out of the file: a later version may choose better ones
        QVERIFY(!written.contains("RVXMaxBestandMB") && !written.contains("SQLServerVersleuteling") &&
                !written.contains("RVXOvernameSeconden"));
}

void TestSettingsFile::missingEntryKeepsItsDefault() {
    const TestFolder folder;
    const QString path = folder.path(QStringLiteral("DravelRVX.xml"));
    runOnce(path, changeEverySetting);
    QByteArray bytes = folder.read(QStringLiteral("DravelRVX.xml"));
    const qsizetype start = bytes.indexOf("    <RVX_DEB_Text>");
    // This removes the whole RVX_DEB line up to and including its LF and leaves the rest as
    // written.
    bytes.remove(start, bytes.indexOf('\n', start) + 1 - start);
    folder.write(QStringLiteral("DravelRVX.xml"), bytes);

    const Restored restored = restoreFrom(path);
    verifyEverySettingChanged(*restored.settings, Setting::RVX_DEB);
    QCOMPARE(restored.settings->text(Setting::RVX_DEB), QStringLiteral("1"));
}

void TestSettingsFile::unusableFormVersionRestoresNothing_data() {
    QTest::addColumn<QByteArray>("formVersion"); // an empty text: no entry at all
    QTest::addColumn<bool>("restores");

    // Only a whole non-negative number counts. With any other version the restore takes nothing
    // from the file, the placement included.
    QTest::newRow("-1") << QByteArray(entry("FormVersion", "-1")) << false;
    QTest::newRow("x") << QByteArray(entry("FormVersion", "x")) << false;
    QTest::newRow("1.5") << QByteArray(entry("FormVersion", "1.5")) << false;
    QTest::newRow("empty element") << QByteArray(entry("FormVersion", "")) << false;
    QTest::newRow("0") << QByteArray(entry("FormVersion", "0")) << true;
    QTest::newRow("7") << QByteArray(entry("FormVersion", "7")) << true;
    // A missing FormVersion still lets everything be restored.
    QTest::newRow("missing") << QByteArray() << true;
}

void TestSettingsFile::unusableFormVersionRestoresNothing() {
    QFETCH(QByteArray, formVersion);
    QFETCH(bool, restores);
    const TestFolder folder;
    const QString path = folder.path(QStringLiteral("DravelRVX.xml"));
    runOnce(path, changeEverySetting);
    QByteArray bytes = folder.read(QStringLiteral("DravelRVX.xml"));
    // The written version entry is swapped for the row's entry, or removed altogether by the empty
    // row.
    bytes.replace("<FormVersion>0</FormVersion>", formVersion);
    folder.write(QStringLiteral("DravelRVX.xml"), bytes);

    const Restored restored = restoreFrom(path);
    if (restores) {
        verifyEverySettingChanged(*restored.settings);
        QCOMPARE(restored.placement.flags, 2);
    } else {
        verifyAllDefaults(*restored.settings);
        // The flags of a default WindowPlacement show that the placement was left untouched.
        QCOMPARE(restored.placement.flags, WindowPlacement().flags);
    }
}

void TestSettingsFile::placementPrefersTheCurrentScreen() {
    const TestFolder folder;
    // The flags value x and a NormPos of three numbers cannot be read. MinMaxPos has one copy for
    // the 1920x1080 screen and one plain copy.
    const QString path =
        folder.write(QStringLiteral("DravelRVX.xml"),
                     fileWithEntries({entry("Flags", "x"), entry("PixelsPerInch", "120"),
                                      entry("MinMaxPos_1920x1080_", "1,2,3,4"), entry("MinMaxPos", "5,6,7,8"),
                                      entry("NormPos", "1,2,3")}));
    const Restored fullHd = restoreFrom(path, QSize(1920, 1080));
    // On the matching screen the per-screen entry wins over the plain one, and the readable pixels
    // per inch is still taken.
    QCOMPARE(fullHd.placement.minMaxPos, (std::array<int, 4>{1, 2, 3, 4}));
    QCOMPARE(fullHd.placement.pixelsPerInch, 120);
    // Unreadable values leave the placement as it was.
    QCOMPARE(fullHd.placement.flags, WindowPlacement().flags);
    QCOMPARE(fullHd.placement.normPos, WindowPlacement().normPos);

    const Restored other = restoreFrom(path, QSize(1280, 1024));
    // On any other screen the plain entry is used.
    QCOMPARE(other.placement.minMaxPos, (std::array<int, 4>{5, 6, 7, 8}));
}

void TestSettingsFile::markersAndTheSaveBeforeRestore() {
    const TestFolder folder;
    const QString path = folder.path(QStringLiteral("DravelRVX.xml"));
    runOnce(path, changeEverySetting);

    SettingsFile file(path);
    QCOMPARE(file.LoadSettingsFile(), QString());
    // Loading alone sets neither marker.
    QVERIFY(!file.restored());
    QVERIFY(!file.saved());

    // Before a restore the settings hold their defaults; a save then must not put them over the file's
    // values.
    Settings settings;
    // These are still the defaults, saved before any restore.
    file.SaveSettings(settings, fullHdPlacement());
    QVERIFY(file.saved());
    QVERIFY(!file.restored());

    WindowPlacement placement = fullHdPlacement();
    // The restore still gives the file's values, not the defaults saved just before it.
    file.RestoreSettings(settings, placement);
    QVERIFY(file.restored());
    // A restore clears saved, so saved tells whether a save came after the latest restore.
    QVERIFY(!file.saved());
    verifyEverySettingChanged(settings);

    const QByteArray onDisk = folder.read(QStringLiteral("DravelRVX.xml"));
    settings.setText(Setting::xRVXInkomend, QStringLiteral("/nieuw"));
    file.SaveSettings(settings, placement);
    QVERIFY(file.saved());
    // Both markers are set once a save follows a restore.
    QVERIFY(file.restored());
    // Saving (hiding to the tray) does not touch the disk: a process killed now leaves the file as it was.
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), onDisk);
}

void TestSettingsFile::readOnlyFileIsNeverChanged() {
    const TestFolder folder;
    const QString path = folder.path(QStringLiteral("DravelRVX.xml"));
    runOnce(path, changeEverySetting);
    // The owner and group may read the file, and nobody may write it.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray before = folder.read(QStringLiteral("DravelRVX.xml"));

    SettingsFile file(path);
    QCOMPARE(file.LoadSettingsFile(), QString());
    Settings settings;
    WindowPlacement placement = fullHdPlacement();
    file.RestoreSettings(settings, placement);
    verifyEverySettingChanged(settings);
    settings.setText(Setting::xLoginServer, QStringLiteral("andere-server"));
    // The save is accepted and sets saved, yet on a read-only file it changes nothing.
    file.SaveSettings(settings, placement);
    QVERIFY(file.saved());
    // The memory copy did not change either: a second restore still gives the file's value.
    Settings again;
    file.RestoreSettings(again, placement);
    verifyEverySettingChanged(again);
    file.FlushSettingsFile();

    // The flush writes nothing, and the permissions stay as they were set.
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), before);
    QCOMPARE(fileMode(path), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
}

void TestSettingsFile::brokenFileIsMovedAside_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("problem"); // what the log line names

    const QByteArray whole = fileWithEntries({entry("xLoginServer_Text", "server")});
    // Cutting 20 bytes off leaves the closing tags unfinished, so the message names the line where
    // parsing stopped.
    QTest::newRow("cut off") << whole.first(whole.size() - 20) << QStringLiteral("regel 5");
    QTest::newRow("not XML") << QByteArray("[Hoofdscherm]\r\nxLoginServer=server\r\n")
                             << QStringLiteral("geen hoofdelement");
    // A NUL byte inside a value is enough to make the file count as broken.
    QTest::newRow("NUL byte") << QByteArray(whole).replace("server", QByteArray("ser\0ver", 7))
                              << QStringLiteral("NUL");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("geen hoofdelement");
    QTest::newRow("mismatched") << QByteArray("<Configuration>\r\n<Hoofdscherm>\r\n</Configuration>")
                                << QStringLiteral("regel 3: eindtag hoort niet bij begintag");
    // 100000 nested levels must be refused with a message about depth.
    QTest::newRow("nested too deep") << QByteArray("<a>").repeated(100000) +
                                            QByteArray("</a>").repeated(100000)
                                     << QStringLiteral("niveaus diep");
}

void TestSettingsFile::brokenFileIsMovedAside() {
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    const TestFolder folder;
    const QString path = folder.write(QStringLiteral("DravelRVX.xml"), content);
    // An older copy set aside before is replaced by this one.
    folder.write(QStringLiteral("DravelRVX.xml.defect"), "ouder");

    SettingsFile file(path);
    const QString message = file.LoadSettingsFile();
    // The message names both where the file was moved and what was wrong with it.
    QVERIFY2(message.contains(QStringLiteral("DravelRVX.xml.defect")), qPrintable(message));
    QVERIFY2(message.contains(problem), qPrintable(message));
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml.defect")), content);
    // The broken file is moved, not copied, so the place is free for a new file.
    QVERIFY(!folder.exists(QStringLiteral("DravelRVX.xml")));

    Settings settings;
    WindowPlacement placement = fullHdPlacement();
    file.RestoreSettings(settings, placement);
    // With the file gone, the restore gives only defaults.
    verifyAllDefaults(settings);
    file.SaveSettings(settings, placement);
    file.FlushSettingsFile();
    // The new file loads with no message, and the copy set aside still holds the broken content.
    QCOMPARE(restoreFrom(path).message, QString());
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml.defect")), content);
}

void TestSettingsFile::unusableFileIsLeftAlone_data() {
    QTest::addColumn<QString>("blocker"); // what stands in the place of the file

    QTest::newRow("broken and read-only") << QStringLiteral("read-only");
    QTest::newRow("a folder of that name") << QStringLiteral("folder");
}

void TestSettingsFile::unusableFileIsLeftAlone() {
    QFETCH(QString, blocker);
    const TestFolder folder;
    const QString path = folder.path(QStringLiteral("DravelRVX.xml"));
    const QString inside =
        blocker == u"folder" ? QStringLiteral("DravelRVX.xml/binnen") : QStringLiteral("DravelRVX.xml");
    // An unfinished document, so the file would count as broken if it could be read.
    const QByteArray content = "<Configuration>";
    folder.write(inside, content);
    if (blocker == u"read-only")
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));

    const QString message = runOnce(path);
    // The message says the file stays unchanged; nothing is moved aside and nothing is written.
    QVERIFY2(message.contains(QStringLiteral("blijft ongewijzigd")), qPrintable(message));
    QCOMPARE(folder.read(inside), content);
    QVERIFY(!folder.exists(QStringLiteral("DravelRVX.xml.defect")));
}

void TestSettingsFile::fileMadeReadOnlyDuringTheRunIsNotReplaced() {
    const TestFolder folder;
    const QString path = folder.path(QStringLiteral("DravelRVX.xml"));
    runOnce(path);
    const QByteArray before = folder.read(QStringLiteral("DravelRVX.xml"));

    SettingsFile file(path);
    QCOMPARE(file.LoadSettingsFile(), QString());
    Settings settings;
    WindowPlacement placement = fullHdPlacement();
    file.RestoreSettings(settings, placement);
    settings.setText(Setting::xLoginServer, QStringLiteral("andere-server"));
    file.SaveSettings(settings, placement);
    // The file is made read-only after the load and save but before the flush, so the change
    // appears only at the flush.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    file.FlushSettingsFile();
    // The file keeps the bytes written by the first run.
    QCOMPARE(folder.read(QStringLiteral("DravelRVX.xml")), before);
}

void TestSettingsFile::failedWriteIsSilent() {
    const TestFolder folder;
    // A file where the program folder should be: the folder cannot be made and nothing can be written.
    folder.write(QStringLiteral("program"), "geen map");
    const QString path = folder.path(QStringLiteral("program/DravelRVX.xml"));
    // The failed write gives no message and leaves the blocking file untouched.
    QCOMPARE(runOnce(path), QString());
    QCOMPARE(folder.read(QStringLiteral("program")), QByteArray("geen map"));
}

namespace {

// Characters a reader or writer could change: markup, blanks and line breaks, controls, the code page's
// own and missing characters, the byte-order mark, a pair of surrogates, and the look of a reference.
const QStringList awkwardPieces = {
    QStringLiteral("a"),      QStringLiteral(" "),          QStringLiteral("\t"),
    QStringLiteral("\r"),     QStringLiteral("\n"),         QStringLiteral("&"),
    QStringLiteral("<"),      QStringLiteral(">"),          QStringLiteral("\""),
    QStringLiteral("'"),      QStringLiteral("&#65;"),      QStringLiteral("]]>"),
    QStringLiteral("\x01"),   QStringLiteral("\x7F"),       QStringLiteral("\u00E9"),
    QStringLiteral("\u0080"), QStringLiteral("\u00A0"),     QStringLiteral("\u2018"),
    QStringLiteral("\u20AC"), QStringLiteral("\uFEFF"),     QStringLiteral("\uFFFD"),
    QStringLiteral("\uFFFF"), QStringLiteral("\U0001F600"),
};

// Joins 1 to 7 pieces, since bounded(1, 8) excludes its upper bound.
QString generatedValue(QRandomGenerator &random) {
    QString value;
    const int pieces = random.bounded(1, 8);
    for (int i = 0; i < pieces; ++i)
        value += awkwardPieces[random.bounded(int(awkwardPieces.size()))];
    return value;
}

// Every character as a decimal reference: what a hand-edited file may hold, written without our writer.
QByteArray asReferences(const QString &value) {
    QByteArray out;
    // toUcs4 joins surrogate pairs, so a character outside the BMP gives one reference for its
    // code point, not two.
    for (char32_t code : value.toUcs4())
        out += "&#" + QByteArray::number(quint32(code)) + ';';
    return out;
}

} // namespace

// Whatever the operator typed, and whatever an unknown entry holds, is read back as it was written.
void TestSettingsFile::generatedValuesComeBackExactly() {
    QRandomGenerator random(20261213); // fixed, so that a failure can be repeated
    // Each of the 100 rounds uses a new folder and a new file.
    for (int round = 0; round < 100; ++round) {
        const TestFolder folder;
        const QString unknownValue = generatedValue(random);
        const QByteArray references = asReferences(unknownValue);
        // The unknown element carries the same value twice, in an attribute and as its text, both
        // written only as decimal references.
        const QString path = folder.write(
            QStringLiteral("DravelRVX.xml"),
            fileWithEntries({"<Onbekend a=\"" + references + "\">" + references + "</Onbekend>"}));
        // The typed values are chosen before the run, so they can be compared once it is over.
        Settings typed;
        for (const SettingDefinition &d : settingDefinitions()) {
            if (d.kind == SettingKind::Text)
                typed.setText(d.setting, generatedValue(random));
        }
        // Inside the run the values go in after the restore, so they are what gets saved and
        // flushed.
        runOnce(path, [&](Settings &settings) {
            for (const SettingDefinition &d : settingDefinitions()) {
                if (d.kind == SettingKind::Text)
                    settings.setText(d.setting, typed.text(d.setting));
            }
        });

        const Restored restored = restoreFrom(path);
        for (const SettingDefinition &d : settingDefinitions()) {
            if (d.kind == SettingKind::Text)
                QCOMPARE(restored.settings->text(d.setting), typed.text(d.setting));
        }
        // The written file is parsed again directly with pugixml to check the unknown element
        // without going through SettingsFile.
        pugi::xml_document document;
        readSettingsXml(folder.read(QStringLiteral("DravelRVX.xml")), document);
        const pugi::xml_node unknown = document.child("Configuration").child("Hoofdscherm").child("Onbekend");
        // After the writer's escaping, both the attribute value and the element text must come
        // back as the original string.
        QCOMPARE(settingsxml::fromUtf8(unknown.attribute("a").value()), unknownValue);
        QCOMPARE(settingsxml::elementText(unknown), unknownValue);
    }
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settingsfile.moc"
