/*
 * Builds the version list from a text, by default the compiled-in build version. parseVersion()
 * checks the text and pads it to four numbers, ReadInfo() writes it under both names, and value()
 * finds a line by its name. programVersion() calls these in that order, because the list stays
 * empty until ReadInfo() runs.
 */
#include "core/platform/versioninfo.h"

#include "core/platform/buildversion.h"

#include <array>
#include <optional>

namespace {

using FileVersion = std::array<quint16, 4>;

std::optional<FileVersion> parseVersion(QStringView text) {
    const QList<QStringView> parts = text.split(u'.');
    // Splitting keeps empty parts, so "1..2" fails at toUInt below. Fewer than four parts leave
    // the rest at 0, so "10.2" reads as 10.2.0.0.
    if (text.isEmpty() || parts.size() > 4)
        return std::nullopt;
    FileVersion version{};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint number = parts[i].toUInt(&ok, 10);
        if (!ok || number > 0xFFFF)
            return std::nullopt;
        version[std::size_t(i)] = quint16(number);
    }
    return version;
}

// Decimal, without leading zeros or a fixed width: 10.2.0.15.
QString versionText(const FileVersion &version) {
    return QStringLiteral("%1.%2.%3.%4").arg(version[0]).arg(version[1]).arg(version[2]).arg(version[3]);
}

} // namespace

VersionInfo::VersionInfo()
    : VersionInfo(buildVersion()) {}

VersionInfo::VersionInfo(QString versionText)
    : versionText_(std::move(versionText)) {}

void VersionInfo::ReadInfo() {
    // The list is cleared first, so a text that fails to parse leaves it empty and value() then
    // returns an empty text.
    info_.clear();
    const auto version = parseVersion(versionText_);
    if (!version) {
        status_ = ReadStatus::NoVersionResource;
        return;
    }
    status_ = ReadStatus::Read;
    // The file and product version are one number here.
    info_ << QStringLiteral("InternalFileVersion=") + versionText(*version)
          << QStringLiteral("InternalProductVersion=") + versionText(*version);
}

QString VersionInfo::value(QStringView name) const {
    for (const QString &line : info_) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && QStringView(line).first(equals) == name)
            return line.mid(equals + 1);
    }
    return {};
}

QString programVersion() {
    VersionInfo info;
    info.ReadInfo();
    return info.value(u"InternalFileVersion");
}
