/*
 * Converts settings to and from the entries of the settings file: the order the settings are
 * written in, the names of their elements, and the texts of flags, numbers and lists. Each parser
 * returns nullopt for a text it does not accept, except flagFromText(), which returns false.
 */
#include "core/settings/settingsentries.h"

#include <QStringList>

#include <cmath>

namespace settingsentries {
namespace {

// The file order differs from the enumeration order. The static_assert below makes sure it lists
// each setting exactly once, so a missing or doubled one fails the build.
constexpr std::array<Setting, settingCount> settingsInFileOrder = {
    Setting::xLoginDatabase,
    Setting::xLoginServer,
    Setting::xLoginSQL,
    Setting::xPaswoordSQL,
    Setting::RVX_BDR,
    Setting::RVX_DEB,
    Setting::RVX_FILTER,
    Setting::xRVXInkomend,
    Setting::xRVXUitgaand,
    Setting::RVX_Controle,
    Setting::RVX_Vervoerder,
    Setting::RVX_Vervoerder2,
    Setting::Kentekens,
    Setting::RVXLogboek,
    Setting::RVXBackup,
    Setting::DecimaalTeken,
    Setting::RVX_RittenOpRekening,
    Setting::RVX_Taxi,
    Setting::RVX_Bus,
    Setting::RVX_Rolstoelbus,
    Setting::RVX_Tarief,
    Setting::StandaardCombinatie,
    Setting::RVXGebruiker,
    Setting::SoortVervoer,
};

constexpr bool eachSettingOnce() {
    std::array<int, settingCount> seen{};
    for (Setting s : settingsInFileOrder)
        ++seen[std::size_t(s)];
    for (int count : seen) {
        if (count != 1)
            return false;
    }
    return true;
}
static_assert(eachSettingOnce(), "every setting has exactly one entry");

// Only ASCII letters, digits and "-", ".", ":" and "_" stay in an element name; anything else
// becomes "_".
bool keepsInName(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u':' || u == u'_';
}

bool equalsWord(QStringView text, QLatin1StringView word) {
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

const std::array<Setting, settingCount> &fileOrder() {
    return settingsInFileOrder;
}

QString elementName(QStringView formed) {
    QString name = formed.toString();
    for (QChar &c : name) {
        if (!keepsInName(c))
            c = u'_';
    }
    return name;
}

// For example, RVXBackup becomes "RVXBackup_Checked" and RVX_BDR becomes "RVX_BDR_Text".
QString settingElementName(Setting setting) {
    const QLatin1StringView property = definitionOf(setting).kind == SettingKind::Flag
                                           ? QLatin1StringView("_Checked")
                                           : QLatin1StringView("_Text");
    return elementName(QString(settingName(setting) + property));
}

// The base "Main" on a 1920 by 1080 screen gives "Main(1920x1080)", and elementName() turns its
// brackets into "Main_1920x1080_".
QString screenElementName(QStringView base, QSize screen) {
    return elementName(QString(base + QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height())));
}

QString flagText(bool on) {
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// The words are matched with case ignored. Any other text is read as a number and is true when
// finite and not 0, so "2.5" is true while "0", "abc" and an empty text are false.
bool flagFromText(QStringView text) {
    for (const char *word : {"TRUE", "YES", "Y"}) {
        if (equalsWord(text, QLatin1StringView(word)))
            return true;
    }
    for (const char *word : {"FALSE", "NO", "N"}) {
        if (equalsWord(text, QLatin1StringView(word)))
            return false;
    }
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    return isNumber && std::isfinite(number) && number != 0;
}

std::optional<int> wholeNumber(QStringView text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<qint64> inboxFileLimitFromText(QStringView text) {
    // A file is read whole into one array, which holds at most 2 GB.
    constexpr int largestMegabytes = 2047;
    // The limit is given in megabytes from 1 to 2047. For example, 5 becomes 5 << 20, which is
    // 5242880 bytes, and 2047 megabytes stays below 2^31 bytes.
    const auto megabytes = wholeNumber(text.trimmed());
    if (!megabytes || *megabytes < 1 || *megabytes > largestMegabytes)
        return std::nullopt;
    return qint64(*megabytes) << 20;
}

std::optional<int> takeoverSecondsFromText(QStringView text) {
    // The longest allowed time is one day, 86400 seconds; 0, negative numbers and non-numbers give
    // nullopt.
    constexpr int longestSeconds = 24 * 60 * 60;
    const auto seconds = wholeNumber(text.trimmed());
    if (!seconds || *seconds < 1 || *seconds > longestSeconds)
        return std::nullopt;
    return seconds;
}

std::optional<SqlServerEncryption> sqlServerEncryptionFromText(QStringView text) {
    const QStringView word = text.trimmed();
    // The three words are matched after trimming, with case ignored; any other word gives nullopt
    // rather than a default.
    if (equalsWord(word, QLatin1StringView("Verplicht")))
        return SqlServerEncryption::Checked;
    if (equalsWord(word, QLatin1StringView("ZonderControle")))
        return SqlServerEncryption::Unchecked;
    if (equalsWord(word, QLatin1StringView("Uit")))
        return SqlServerEncryption::Off;
    return std::nullopt;
}

QString integerListText(const std::array<int, 4> &values) {
    return QStringLiteral("%1,%2,%3,%4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]);
}

// The text must be exactly four comma-separated whole numbers, the form integerListText() writes,
// so "1,2,3" or "1,2,x,4" gives nullopt.
std::optional<std::array<int, 4>> integerListFromText(QStringView text) {
    const QList<QStringView> parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto value = wholeNumber(parts[qsizetype(i)]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    return values;
}

} // namespace settingsentries
