#pragma once

#include "core/settings/settings.h"

#include <QSize>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// Names and value texts of the entries in the settings file's section "Hoofdscherm".
namespace settingsentries {

// The 24 settings in the order in which a first save creates their entries.
const std::array<Setting, settingCount> &fileOrder();

// Every element name the bridge forms passes this rule: letters A-Z and a-z, digits, "-", ".", ":" and
// "_" stay, anything else becomes "_".
QString elementName(QStringView formed);
// "xPaswoordSQL_Text", "RVX_Controle_Checked".
QString settingElementName(Setting setting);
// "MinMaxPos" on a 1920 by 1080 screen: "MinMaxPos_1920x1080_".
QString screenElementName(QStringView base, QSize screen);

QString flagText(bool on);
// TRUE, YES and Y (any letter case) are on; FALSE, NO and N off; a number is on unless it is 0; any other
// text is off.
bool flagFromText(QStringView text);

// A whole number in decimal, or nothing.
std::optional<int> wholeNumber(QStringView text);

// The largest inbox file, from a whole number of MB (1 to 2047); nothing for any other text.
std::optional<qint64> inboxFileLimitFromText(QStringView text);
// Seconds another bridge may be silent before its claims are taken over, from a whole number of seconds (1
// to 86400); nothing for any other text.
std::optional<int> takeoverSecondsFromText(QStringView text);
// "Verplicht", "ZonderControle" or "Uit", in any letter case; nothing for any other text.
std::optional<SqlServerEncryption> sqlServerEncryptionFromText(QStringView text);

// Four decimal integers joined by ",".
QString integerListText(const std::array<int, 4> &values);
std::optional<std::array<int, 4>> integerListFromText(QStringView text);

} // namespace settingsentries
