// Reads fuzzed texts as the numbers of a ride row (fieldrules::decimalFromText, integerFromText) and
// checks each against a reading of its own in exact 128-bit arithmetic: a text is a number only when the
// whole of it is one, an amount is rounded half away from zero to four decimals, and what is too large
// for its column is refused as out of range, never wrapped or cut. The bytes are taken one character
// each, so a NUL or a line break can stand anywhere.
#include "core/database/currency.h"
#include "core/database/fieldrules.h"
#include "core/platform/rvxerror.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

using Exact = __int128;

constexpr qsizetype inputLimit = 4096;
constexpr int maxExponent = 100;
// Above this many digits a non-zero value is beyond every limit checked here.
constexpr qsizetype digitsBeyondRange = 30;

[[noreturn]] void fail(const char *what, const QString &text, const QString &detail = {}) {
    std::fprintf(stderr, "fuzz: %s\ntext: %s\n%s\n", what, text.toUtf8().toHex(' ').constData(),
                 detail.toUtf8().constData());
    std::abort();
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

struct Outcome {
    enum Kind { Null, Value, NotANumber, OutOfRange } kind = Null;
    qint64 value = 0;
    bool operator==(const Outcome &) const = default;
};

QString describe(const Outcome &o) {
    static const char *const kinds[] = {"NULL", "value", "not a number", "out of range"};
    return QString::fromLatin1(kinds[o.kind]) + u' ' + QString::number(o.value);
}

// Past the leading blanks and an optional sign from `i`; whether the sign was a minus.
bool skipBlanksAndSign(QStringView text, qsizetype &i) {
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        return text[i++] == u'-';
    return false;
}

// Blanks, an optional sign, digits with at most one separator, an optional exponent of at most
// maxExponent, blanks: the value in ten-thousandths.
Outcome expectedAmount(QStringView text, QChar separator) {
    if (text.isEmpty())
        return {Outcome::Null};
    qsizetype i = 0;
    const bool negative = skipBlanksAndSign(text, i);
    QString digits;
    int shift = 4; // ten-thousandths
    bool separatorSeen = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            digits += text[i];
            shift -= separatorSeen ? 1 : 0;
        } else if (text[i] == separator && !separatorSeen) {
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (digits.isEmpty())
        return {Outcome::NotANumber};
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            negativeExponent = text[i++] == u'-';
        const qsizetype first = i;
        int exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            exponent = exponent * 10 + (text[i].unicode() - u'0');
            if (exponent > maxExponent)
                return {Outcome::NotANumber};
        }
        if (i == first)
            return {Outcome::NotANumber};
        shift += negativeExponent ? -exponent : exponent;
    }
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i != text.size())
        return {Outcome::NotANumber};

    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (digits == u"0")
        return {Outcome::Value, 0};
    Exact magnitude = 0;
    if (shift >= 0) {
        if (digits.size() + shift > digitsBeyondRange)
            return {Outcome::OutOfRange};
        for (QChar d : std::as_const(digits))
            magnitude = magnitude * 10 + (d.unicode() - u'0');
        for (int k = 0; k < shift; ++k)
            magnitude *= 10;
    } else {
        const qsizetype kept = digits.size() + shift;
        if (kept > digitsBeyondRange)
            return {Outcome::OutOfRange};
        for (qsizetype k = 0; k < kept; ++k)
            magnitude = magnitude * 10 + (digits[k].unicode() - u'0');
        if (kept >= 0 && digits[kept] >= u'5')
            magnitude += 1;
    }
    if (magnitude > Exact(Currency::maxUnits))
        return {Outcome::OutOfRange};
    return {Outcome::Value, qint64(negative ? -magnitude : magnitude)};
}

// Blanks, an optional sign, digits and nothing else, within 32 bits.
Outcome expectedInteger(QStringView text) {
    if (text.isEmpty())
        return {Outcome::Null};
    qsizetype i = 0;
    const bool negative = skipBlanksAndSign(text, i);
    const qsizetype first = i;
    Exact value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > Exact(1) << 40)
            value = Exact(1) << 40; // far outside, and it stays there
    }
    if (i == first || i != text.size())
        return {Outcome::NotANumber};
    value = negative ? -value : value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return {Outcome::NotANumber}; // the field rule refuses it as it refuses any non-number
    return {Outcome::Value, qint64(value)};
}

template <typename Read> Outcome actual(Read read) {
    try {
        return read();
    } catch (const RvxError &e) {
        const bool range = e.message().startsWith(u"Waarde '");
        const bool number = e.message().contains(u"is not a valid");
        if (range == number)
            fail("refused with an unexpected message", e.message());
        return {range ? Outcome::OutOfRange : Outcome::NotANumber};
    }
}

void checkAmount(const QString &text, QChar separator) {
    const Outcome got = actual([&]() -> Outcome {
        const std::optional<Currency> amount =
            fieldrules::decimalFromText(text, u"pla_bedrag_3"_qs, separator);
        return amount ? Outcome{Outcome::Value, amount->units()} : Outcome{Outcome::Null};
    });
    const Outcome expected = expectedAmount(text, separator);
    if (got != expected)
        fail("amount read differently", text, describe(got) + u" instead of " + describe(expected));
}

void checkInteger(const QString &text) {
    const Outcome got = actual([&]() -> Outcome {
        const std::optional<qint32> number = fieldrules::integerFromText(text, u"pla_extern"_qs);
        return number ? Outcome{Outcome::Value, *number} : Outcome{Outcome::Null};
    });
    const Outcome expected = expectedInteger(text);
    if (got != expected)
        fail("integer read differently", text, describe(got) + u" instead of " + describe(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > std::size_t(inputLimit))
        return 0;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    checkAmount(text, u'.');
    checkAmount(text, u',');
    checkInteger(text);
    return 0;
}
