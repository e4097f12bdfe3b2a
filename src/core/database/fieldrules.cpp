#include "core/database/fieldrules.h"

#include "core/platform/ansicodepage.h"
#include "core/platform/rvxerror.h"
#include "core/platform/utf8.h"

#include <QLocale>

#include <limits>
#include <span>

namespace fieldrules {
namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

qsizetype skipLeadingBlanks(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return i;
}

// A number taken apart: its sign, all its digits without the separator, and where the point falls.
struct DecimalParts {
    bool negative = false;
    QString digits;
    int pointShift = 0; // the value is digits * 10^pointShift
};

// Larger exponents are not amounts; the bound keeps the digit string that toUnits() builds small.
constexpr int maxExponent = 100;

// Optional leading blanks, an optional sign, digits with at most one separator among them, an optional
// exponent, optional trailing blanks: the whole text or nothing.
std::optional<DecimalParts> splitDecimal(QStringView text, QChar separator) {
    DecimalParts parts;
    qsizetype i = skipLeadingBlanks(text);
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        parts.negative = text[i++] == QLatin1Char('-');
    bool afterSeparator = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            parts.digits += c;
            if (afterSeparator)
                --parts.pointShift;
        } else if (c == separator && !afterSeparator) {
            afterSeparator = true;
        } else {
            break;
        }
    }
    if (parts.digits.isEmpty())
        return std::nullopt;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        // Read here, digit by digit: Qt's own number reading stops at a NUL and calls what came before it
        // the whole number.
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
            negativeExponent = text[i++] == QLatin1Char('-');
        const qsizetype firstDigit = i;
        int exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            exponent = exponent * 10 + (text[i].unicode() - '0');
            if (exponent > maxExponent)
                return std::nullopt;
        }
        if (i == firstDigit)
            return std::nullopt;
        parts.pointShift += negativeExponent ? -exponent : exponent;
    }
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    if (i != text.size())
        return std::nullopt;
    return parts;
}

// The parts as ten-thousandths, rounded half away from zero; nothing when out of range.
std::optional<qint64> toUnits(const DecimalParts &parts) {
    QString digits = parts.digits;
    bool roundUp = false;
    const int shift = parts.pointShift + 4;
    if (shift >= 0) {
        digits += QString(shift, QLatin1Char('0'));
    } else {
        const qsizetype kept = digits.size() + shift;
        roundUp = kept >= 0 && digits[kept] >= QLatin1Char('5');
        digits = kept > 0 ? digits.left(kept) : QStringLiteral("0");
    }
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > 19)
        return std::nullopt;
    const quint64 magnitude = digits.toULongLong() + (roundUp ? 1 : 0);
    if (magnitude > quint64(Currency::maxUnits))
        return std::nullopt;
    return parts.negative ? -qint64(magnitude) : qint64(magnitude);
}

// Optional leading blanks, an optional sign, then digits only.
bool isWholeNumber(QStringView text) {
    qsizetype i = skipLeadingBlanks(text);
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
    }
    return true;
}

bool keptByCodePage(QChar c) {
    return c.unicode() < 0x80 || ansi::canEncode(c);
}

// The characters of the text the parts make together, as the code page holds them: one the code page
// lacks becomes "?", and so does a pair of surrogates, one "?" for the pair even where it straddles two
// parts. `take` takes each character in turn and returns false to stop.
template <typename Take> void forEachAnsiCharacter(std::span<const QStringView> parts, Take take) {
    const QChar missing(u'?');
    bool highSurrogateBefore = false;
    for (QStringView part : parts) {
        for (QChar c : part) {
            if (highSurrogateBefore) {
                highSurrogateBefore = false;
                if (!take(missing))
                    return;
                if (c.isLowSurrogate())
                    continue; // the pair's "?" is written
            }
            if (c.isHighSurrogate())
                highSurrogateBefore = true;
            else if (!take(keptByCodePage(c) ? c : missing))
                return;
        }
    }
    if (highSurrogateBefore)
        take(missing);
}

} // namespace

QString ansiText(QString text, int maxLength) {
    const qsizetype limit = maxLength >= 0 ? qMin<qsizetype>(text.size(), maxLength) : text.size();
    // Mostly every character is one the code page holds: the text is kept as it is, not copied.
    qsizetype kept = 0;
    while (kept < limit && ansi::canEncode(text[kept]))
        ++kept;
    if (kept == limit) {
        text.truncate(limit);
        return text;
    }
    QString out;
    out.reserve(limit);
    out.append(QStringView(text).first(kept));
    const QStringView rest = QStringView(text).sliced(kept);
    forEachAnsiCharacter({&rest, 1}, [&](QChar c) {
        if (maxLength >= 0 && out.size() >= maxLength)
            return false;
        out += c;
        return true;
    });
    return out;
}

QByteArray ansiUtf8Text(std::span<const QStringView> parts) {
    qsizetype size = 0;
    forEachAnsiCharacter(parts, [&](QChar c) {
        size += utf8::length(c.unicode());
        return true;
    });
    QByteArray out(size, Qt::Uninitialized);
    char *end = out.data();
    forEachAnsiCharacter(parts, [&](QChar c) {
        end = utf8::write(end, c.unicode());
        return true;
    });
    return out;
}

std::optional<qint32> integerFromText(const QString &text, const QString &field) {
    if (text.isEmpty())
        return std::nullopt;
    bool ok = isWholeNumber(text);
    const qint32 value = ok ? QStringView(text).mid(skipLeadingBlanks(text)).toInt(&ok) : 0;
    if (!ok)
        throw RvxError(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(text, field));
    return value;
}

std::optional<Currency> decimalFromText(const QString &text, const QString &field, QChar decimalSeparator) {
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<DecimalParts> parts = splitDecimal(text, decimalSeparator);
    if (!parts)
        throw RvxError(
            QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(text, field));
    const std::optional<qint64> units = toUnits(*parts);
    const std::optional<Currency> amount = units ? Currency::fromUnits(*units) : std::nullopt;
    if (!amount)
        refuseOutOfRange(text, field);
    return *amount;
}

void refuseOutOfRange(const QString &value, const QString &field) {
    throw RvxError(QStringLiteral("Waarde '%1' valt buiten het bereik van veld '%2'").arg(value, field));
}

Currency decimalForColumn(Currency value, const QString &field, int columnWholeDigits, int scale) {
    // Amounts reach the database as binary floating-point numbers, which keep fifteen significant digits
    // exactly; beyond them the stored amount would differ from the one given.
    constexpr int exactDigits = 15;
    const int wholeDigits = qMin(columnWholeDigits, exactDigits - scale);
    const std::optional<Currency> stored = value.rounded(scale);
    quint64 limit = 10000; // ten-thousandths in one; at most 10^19, which an unsigned 64-bit number holds
    for (int i = 0; i < wholeDigits; ++i)
        limit *= 10;
    const qint64 units = stored ? stored->units() : 0;
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    if (!stored || magnitude >= limit)
        refuseOutOfRange(value.toString(), field);
    return *stored;
}

qint32 integerFromCurrency(Currency value, const QString &field) {
    const std::optional<Currency> whole = value.rounded(0);
    const qint64 number = whole ? whole->units() / 10000 : 0;
    if (!whole || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        refuseOutOfRange(value.toString(), field);
    return qint32(number);
}

QChar systemDecimalSeparator() {
    const QString separator = QLocale::system().decimalPoint();
    return separator.isEmpty() ? QLatin1Char('.') : separator.front();
}

} // namespace fieldrules
