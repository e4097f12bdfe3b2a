/*
 * Turns a byte count into display text. formatFileSize chooses the divisor from the unit and
 * truncates. withUnit appends the unit name to groupedDigits, which inserts the locale's group
 * separator every three digits from the right.
 */
#include "core/update/filesize.h"

namespace {

constexpr qint64 kilo = 1024;
constexpr qint64 mega = kilo * 1024;
constexpr qint64 giga = mega * 1024;

QString groupedDigits(qint64 value, const QLocale &locale) {
    QString digits = QString::number(value);
    // The sign is taken off so it is not counted as a digit when placing separators.
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before position i when the digits from i to the end are a multiple of
        // three: "1234567" gets one before index 1 and one before index 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += locale.groupSeparator();
        text += digits.at(i);
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString withUnit(qint64 count, const char *unit, const QLocale &locale) {
    return groupedDigits(count, locale) + QLatin1Char(' ') + QLatin1StringView(unit);
}

// In a fixed unit, a size between 0 and one unit shows as 1.
qint64 atLeastOne(qint64 size, qint64 unitSize) {
    // 500 bytes in KB gives 1, 2047 gives 1, 0 stays 0, and a negative size is divided as it
    // stands.
    return size > 0 && size < unitSize ? 1 : size / unitSize;
}

} // namespace

QString formatFileSize(qint64 size, FileSizeUnit unit, const QLocale &locale) {
    switch (unit) {
    case FileSizeUnit::Auto:
        // The comparisons use <=, so a boundary stays in the smaller unit: 1048576 bytes reads
        // "1,024 KB".
        if (size <= kilo)
            return withUnit(size, "B", locale);
        if (size <= mega)
            return withUnit(size / kilo, "KB", locale);
        if (size <= giga)
            return withUnit(size / mega, "MB", locale);
        return withUnit(size / giga, "GB", locale);
    case FileSizeUnit::Bytes:
        return withUnit(size, "B", locale);
    case FileSizeUnit::KiloBytes:
        return withUnit(atLeastOne(size, kilo), "KB", locale);
    case FileSizeUnit::MegaBytes:
        return withUnit(atLeastOne(size, mega), "MB", locale);
    case FileSizeUnit::GigaBytes:
        return withUnit(atLeastOne(size, giga), "GB", locale);
    }
    // Reached only for a value outside the enumerators.
    return withUnit(size, "B", locale);
}
