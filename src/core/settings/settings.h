#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The operator's 24 settings. The enumerators carry the names of the window's fields, which are also
// the names in the settings file.
enum class Setting {
    xLoginServer,
    xLoginDatabase,
    xLoginSQL,
    xPaswoordSQL,
    RVX_Controle,
    RVX_BDR,
    RVX_DEB,
    RVX_Tarief,
    SoortVervoer,
    DecimaalTeken,
    RVX_FILTER,
    RVXGebruiker,
    xRVXInkomend,
    xRVXUitgaand,
    RVX_RittenOpRekening,
    RVXBackup,
    RVXLogboek,
    Kentekens,
    StandaardCombinatie,
    RVX_Vervoerder,
    RVX_Vervoerder2,
    RVX_Taxi,
    RVX_Bus,
    RVX_Rolstoelbus,
};

inline constexpr int settingCount = int(Setting::RVX_Rolstoelbus) + 1;

enum class SettingKind { Text, Flag };

struct SettingDefinition {
    Setting setting;
    const char *name;
    SettingKind kind;
    const char *defaultText; // for text settings
    bool defaultFlag;        // for flags
};

const std::array<SettingDefinition, settingCount> &settingDefinitions();
const SettingDefinition &definitionOf(Setting setting);
QString settingName(Setting setting);
std::optional<Setting> settingByName(QStringView name);

// The current values. There is no other copy: every reader asks at the moment of use, so what the
// operator types applies to the next use without a save.
class Settings : public QObject {
    Q_OBJECT

public:
    explicit Settings(QObject *parent = nullptr);

    QString text(Setting setting) const;
    bool flag(Setting setting) const;

    void setText(Setting setting, const QString &value);
    void setFlag(Setting setting, bool on);

signals:
    void changed(Setting setting);

private:
    std::array<QString, settingCount> texts_;
    std::array<bool, settingCount> flags_{};
};
