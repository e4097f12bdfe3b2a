/*
 * Checks the Settings store and its table of definitions. Each definition has a name that maps
 * back to it, a kind (flag or text), and a default that a new Settings holds. The setters emit
 * changed, carrying the setting, only when the value really changes.
 */
#include "core/settings/settings.h"

#include <QSignalSpy>
#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void firstStartHasTheDefaults_data();
    void firstStartHasTheDefaults();
    void namesRoundTrip();
    void changesAreSignalledOnce();
};

void TestSettings::firstStartHasTheDefaults_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    const QString root = QStringLiteral("/");
    // A text row carries false in the flag column and a flag row carries an empty text, so each
    // row fills only the column its kind uses.
    auto text = [](const char *name, const QString &value) {
        QTest::newRow(name) << QString::fromLatin1(name) << value << false;
    };
    auto flag = [](const char *name, bool on) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString() << on;
    };
    text("xLoginServer", QString());
    text("xLoginDatabase", QString());
    text("xLoginSQL", QString());
    text("xPaswoordSQL", QString());
    flag("RVX_Controle", false);
    text("RVX_BDR", QStringLiteral("1"));
    text("RVX_DEB", QStringLiteral("1"));
    text("RVX_Tarief", QStringLiteral("1"));
    text("SoortVervoer", QStringLiteral("P"));
    text("DecimaalTeken", QStringLiteral("."));
    text("RVX_FILTER", QStringLiteral("P"));
    text("RVXGebruiker", QStringLiteral("0"));
    // Both folder settings default to the root path.
    text("xRVXInkomend", root);
    text("xRVXUitgaand", root);
    flag("RVX_RittenOpRekening", false);
    flag("RVXBackup", true);
    flag("RVXLogboek", true);
    flag("Kentekens", false);
    flag("StandaardCombinatie", true);
    text("RVX_Vervoerder", QString());
    text("RVX_Vervoerder2", QString());
    text("RVX_Taxi", QStringLiteral("T"));
    text("RVX_Bus", QStringLiteral("B"));
    text("RVX_Rolstoelbus", QStringLiteral("R"));
}

void TestSettings::firstStartHasTheDefaults() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, on);
    const Settings settings;
    // The setting is found by name, so every name in the table must also be known to
    // settingByName.
    const auto setting = settingByName(name);
    QVERIFY(setting.has_value());
    // The kind from the definition decides which getter is compared, so a flag is never read as
    // text.
    if (definitionOf(*setting).kind == SettingKind::Flag)
        QCOMPARE(settings.flag(*setting), on);
    else
        QCOMPARE(settings.text(*setting), text);
}

void TestSettings::namesRoundTrip() {
    // 24 is the number of rows in the data table above, so a setting added to the definitions
    // needs a row there too.
    QCOMPARE(int(settingDefinitions().size()), 24);
    for (const SettingDefinition &d : settingDefinitions())
        QCOMPARE(settingByName(settingName(d.setting)), std::optional<Setting>(d.setting));
    QVERIFY(!settingByName(u"xloginserver").has_value()); // names are case-sensitive
    // FormVersion is an entry in the settings file but not a setting.
    QVERIFY(!settingByName(u"FormVersion").has_value());
}

void TestSettings::changesAreSignalledOnce() {
    Settings settings;
    QSignalSpy spy(&settings, &Settings::changed);
    settings.setText(Setting::xRVXInkomend, QStringLiteral("/data/in"));
    // Setting the same value a second time emits nothing, so the four calls give two signals.
    settings.setText(Setting::xRVXInkomend, QStringLiteral("/data/in"));
    settings.setFlag(Setting::Kentekens, true);
    settings.setFlag(Setting::Kentekens, true);
    QCOMPARE(spy.count(), 2);
    // The first signal's argument is the setting that changed.
    QCOMPARE(spy.at(0).at(0).value<Setting>(), Setting::xRVXInkomend);
    QCOMPARE(settings.text(Setting::xRVXInkomend), QStringLiteral("/data/in"));
    QVERIFY(settings.flag(Setting::Kentekens));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
