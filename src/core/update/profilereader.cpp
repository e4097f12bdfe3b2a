/*
 * Reads one value from INI-style text in a single pass. Header lines decide whether the lines
 * after them belong to the first section with the wanted name. The first key line there whose text
 * before "=" matches returns its trimmed, unquoted and shortened value.
 */
#include "core/update/profilereader.h"

#include <optional>

namespace {

constexpr qsizetype maxValueLength = 2047;

// Strips only a matching pair: "\"x\"" gives x, while "\"x'" and a lone quote stay as they are.
QStringView withoutQuotes(QStringView value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        return value.sliced(1, value.size() - 2);
    return value;
}

// The name of a section line "[name]", or nothing when the line opens no section.
std::optional<QStringView> sectionName(QStringView line) {
    if (!line.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = line.indexOf(u']');
    return (close < 0 ? line.sliced(1) : line.sliced(1, close - 1)).trimmed();
}

} // namespace

QString profileString(QStringView text, QStringView section, QStringView key) {
    bool inSection = false;
    bool sectionSeen = false;
    for (QStringView rawLine : text.tokenize(u'\n')) {
        const QStringView line = rawLine.trimmed();
        if (const auto name = sectionName(line)) {
            // Meeting any header while inside the wanted section means the key was absent from it.
            if (inSection)
                return {}; // only the first section of that name counts
            inSection = !sectionSeen && name->compare(section, Qt::CaseInsensitive) == 0;
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals < 0 || line.first(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // The value starts after the first "=", so the line "a=b=c" gives key "a" the value "b=c".
        return withoutQuotes(line.sliced(equals + 1).trimmed()).left(maxValueLength).toString();
    }
    return {};
}
