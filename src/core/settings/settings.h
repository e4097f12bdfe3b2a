#pragma once

#include "core/platform/checkedinboxfile.h"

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

// How a connection to SQL Server is protected. Encrypted with a checked certificate unless the
// administrator asks otherwise for an old server: the password and the passengers' data cross the network.
enum class SqlServerEncryption {
    Checked,   // encrypted, the server's certificate checked
    Unchecked, // encrypted, any certificate taken (a server with a certificate of its own making)
    Off,       // no encryption asked for: in clear unless the server insists (a server that cannot encrypt)
};

// Entries of the settings file that have no field in the window: an administrator writes them into the
// file. Read at start with the other settings, never written back by the bridge (the file keeps them).
struct FileOnlySettings {
    qint64 inboxFileLimit = CheckedInboxFile::defaultSizeLimit; // bytes
    SqlServerEncryption sqlServerEncryption = SqlServerEncryption::Checked;
    // How long another bridge on the same inbox may be silent before its claimed files are taken over.
    int takeoverSeconds = 300;
};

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

    const FileOnlySettings &fileOnly() const { return fileOnly_; }
    void setFileOnly(const FileOnlySettings &values) { fileOnly_ = values; }

signals:
    void changed(Setting setting);

private:
    std::array<QString, settingCount> texts_;
    std::array<bool, settingCount> flags_{};
    FileOnlySettings fileOnly_;
};
