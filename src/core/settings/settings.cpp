/*
 * Holds the table of the 24 settings (name, kind, default) in enumeration order, so a setting's
 * value used as an index finds its definition directly. Settings keeps one current value per
 * setting in two arrays indexed the same way. The setters emit changed() only when the value
 * really differs.
 */
#include "core/settings/settings.h"

#include <QtGlobal>

namespace {

#ifdef Q_OS_WIN
// The default of both inbox folder settings: the root of the file system.
constexpr const char *rootFolder = "C:\\";
#else
constexpr const char *rootFolder = "/";
#endif

// The flag default of a text setting and the text default of a flag are unused fillers, false and
// empty.
constexpr SettingDefinition text(Setting s, const char *name, const char *defaultText) {
    return {s, name, SettingKind::Text, defaultText, false};
}

constexpr SettingDefinition flag(Setting s, const char *name, bool defaultFlag) {
    return {s, name, SettingKind::Flag, "", defaultFlag};
}

constexpr std::array<SettingDefinition, settingCount> definitions = {
    text(Setting::xLoginServer, "xLoginServer", ""),
    text(Setting::xLoginDatabase, "xLoginDatabase", ""),
    text(Setting::xLoginSQL, "xLoginSQL", ""),
    text(Setting::xPaswoordSQL, "xPaswoordSQL", ""),
    flag(Setting::RVX_Controle, "RVX_Controle", false),
    text(Setting::RVX_BDR, "RVX_BDR", "1"),
    text(Setting::RVX_DEB, "RVX_DEB", "1"),
    text(Setting::RVX_Tarief, "RVX_Tarief", "1"),
    text(Setting::SoortVervoer, "SoortVervoer", "P"),
    text(Setting::DecimaalTeken, "DecimaalTeken", "."),
    text(Setting::RVX_FILTER, "RVX_FILTER", "P"),
    text(Setting::RVXGebruiker, "RVXGebruiker", "0"),
    text(Setting::xRVXInkomend, "xRVXInkomend", rootFolder),
    text(Setting::xRVXUitgaand, "xRVXUitgaand", rootFolder),
    flag(Setting::RVX_RittenOpRekening, "RVX_RittenOpRekening", false),
    flag(Setting::RVXBackup, "RVXBackup", true),
    flag(Setting::RVXLogboek, "RVXLogboek", true),
    flag(Setting::Kentekens, "Kentekens", false),
    flag(Setting::StandaardCombinatie, "StandaardCombinatie", true),
    text(Setting::RVX_Vervoerder, "RVX_Vervoerder", ""),
    text(Setting::RVX_Vervoerder2, "RVX_Vervoerder2", ""),
    text(Setting::RVX_Taxi, "RVX_Taxi", "T"),
    text(Setting::RVX_Bus, "RVX_Bus", "B"),
    text(Setting::RVX_Rolstoelbus, "RVX_Rolstoelbus", "R"),
};

// This check runs at compile time: a definition out of place would make definitionOf() return
// another setting's entry.
constexpr bool inEnumOrder() {
    for (int i = 0; i < settingCount; ++i) {
        if (int(definitions[i].setting) != i)
            return false;
    }
    return true;
}
static_assert(inEnumOrder(), "the definitions must follow the enumeration");

} // namespace

const std::array<SettingDefinition, settingCount> &settingDefinitions() {
    return definitions;
}

const SettingDefinition &definitionOf(Setting setting) {
    return definitions[std::size_t(setting)];
}

QString settingName(Setting setting) {
    return QString::fromLatin1(definitionOf(setting).name);
}

// Names are compared exactly, case included, against each entry in turn; an unknown name gives
// nullopt.
std::optional<Setting> settingByName(QStringView name) {
    for (const SettingDefinition &d : definitions) {
        if (name == QLatin1StringView(d.name))
            return d.setting;
    }
    return std::nullopt;
}

Settings::Settings(QObject *parent)
    : QObject(parent) {
    // Every slot of both arrays is seeded, so a flag setting also holds an empty text and a text
    // setting holds a false flag.
    for (const SettingDefinition &d : definitions) {
        texts_[std::size_t(d.setting)] = QString::fromLatin1(d.defaultText);
        flags_[std::size_t(d.setting)] = d.defaultFlag;
    }
}

QString Settings::text(Setting setting) const {
    // Q_ASSERT checks the kind only in debug builds; in a release build a wrong kind returns the
    // unused slot.
    Q_ASSERT(definitionOf(setting).kind == SettingKind::Text);
    return texts_[std::size_t(setting)];
}

bool Settings::flag(Setting setting) const {
    Q_ASSERT(definitionOf(setting).kind == SettingKind::Flag);
    return flags_[std::size_t(setting)];
}

void Settings::setText(Setting setting, const QString &value) {
    Q_ASSERT(definitionOf(setting).kind == SettingKind::Text);
    QString &current = texts_[std::size_t(setting)];
    // An equal value returns early, so setting the same value twice emits changed() at most once.
    if (current == value)
        return;
    current = value;
    emit changed(setting);
}

void Settings::setFlag(Setting setting, bool on) {
    Q_ASSERT(definitionOf(setting).kind == SettingKind::Flag);
    bool &current = flags_[std::size_t(setting)];
    if (current == on)
        return;
    current = on;
    emit changed(setting);
}
