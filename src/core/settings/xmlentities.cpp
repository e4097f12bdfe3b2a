/*
 * Decodes and escapes the entity references of the settings file, using the five-entry
 * namedEntities table in both directions. decodeOnce scans for each "&" and tries the named
 * references, then a numeric reference read by characterReference; otherwise it keeps the "&" as
 * it stands. Decoded output is never scanned again. escape works one UTF-16 unit at a time. Markup
 * characters get named references, and characters the single-byte file or a reader would alter get
 * hexadecimal references from appendReference. A lone surrogate becomes "?".
 */
#include "core/settings/xmlentities.h"

#include "core/platform/ansicodepage.h"

#include <array>
#include <optional>

namespace xmlentities {
namespace {

struct NamedEntity {
    QLatin1StringView reference;
    QChar character;
};

// decodeOnce matches these by prefix, and namedReferenceFor maps a character back to its
// reference. No reference is a prefix of another, so the order of entries does not change either
// result.
constexpr std::array<NamedEntity, 5> namedEntities = {{
    {QLatin1StringView("&amp;"), u'&'},
    {QLatin1StringView("&lt;"), u'<'},
    {QLatin1StringView("&gt;"), u'>'},
    {QLatin1StringView("&quot;"), u'"'},
    {QLatin1StringView("&apos;"), u'\''},
}};

// characterReference rejects a number as soon as it passes this value. The accumulator therefore
// never exceeds 0x10FFFF * 16 + 15, which fits in char32_t.
constexpr char32_t lastCodePoint = 0x10FFFF;
// In escape, every UTF-16 unit at or above this value becomes a numeric reference, whatever the
// code page could hold.
constexpr char32_t firstEscapedCodePoint = 0x20AC; // the euro sign

struct DecodedReference {
    char32_t code;
    // For "&#x41;" the code is 0x41 and the length is 6.
    qsizetype length; // characters from "&" through ";"
};

// Returns -1 for anything that is not a digit of the base. Letters count only in base 16, so in
// "&#1a;" the digits stop at 'a' and the missing ";" rejects the reference.
int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A character reference at the start of text ("&#...;"), or nothing when it is not one.
std::optional<DecodedReference> characterReference(QStringView text) {
    // Four characters is the shortest possible reference, "&" "#" digit ";". text[0] is taken to
    // be the "&", because decodeOnce passes the rest of the text from there.
    if (text.size() < 4 || text[1] != u'#')
        return std::nullopt;
    qsizetype pos = 2;
    int base = 10;
    if (text[pos] == u'x' || text[pos] == u'X') {
        base = 16;
        ++pos;
    }
    const qsizetype firstDigit = pos;
    char32_t code = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text[pos], base);
        if (digit < 0)
            break;
        code = code * base + char32_t(digit);
        if (code > lastCodePoint)
            return std::nullopt;
    }
    // Rejected cases: no digits ("&#x;"), text ending inside the digits, a character other than
    // ";" after them, and code 0. For "&#x41;", pos stops at 5 on ";" and the length is 6.
    if (pos == firstDigit || pos == text.size() || text[pos] != u';' || code == 0)
        return std::nullopt;
    return DecodedReference{code, pos + 1};
}

void appendCodePoint(QString &out, char32_t code) {
    // Not QString::fromUcs4, which drops U+FEFF as a byte-order mark. A surrogate code stays a single
    // UTF-16 unit: files that referenced both halves of a pair one by one decode back into the pair.
    if (QChar::requiresSurrogates(code)) {
        out.append(QChar(QChar::highSurrogate(code)));
        out.append(QChar(QChar::lowSurrogate(code)));
    } else {
        out.append(QChar(char16_t(code)));
    }
}

void appendReference(QString &out, char32_t code) {
    // A value below 16 gets a leading zero: a tab gives "&#x09;", and the euro sign gives
    // "&#x20AC;".
    QString hex = QString::number(code, 16).toUpper();
    if (hex.size() < 2)
        hex.prepend(u'0');
    out.append(u"&#x" + hex + u';');
}

std::optional<QLatin1StringView> namedReferenceFor(QChar c) {
    for (const NamedEntity &entity : namedEntities) {
        if (entity.character == c)
            return entity.reference;
    }
    return std::nullopt;
}

} // namespace

// Each match advances pos past the characters it consumed, and the output is never rescanned. So
// "&amp;lt;" gives "&lt;" and not "<".
QString decodeOnce(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype amp = text.indexOf(u'&', pos);
        if (amp < 0) {
            out.append(text.mid(pos));
            break;
        }
        out.append(text.mid(pos, amp - pos));
        const QStringView rest = text.mid(amp);
        qsizetype consumed = 0;
        for (const NamedEntity &entity : namedEntities) {
            if (rest.startsWith(entity.reference)) {
                out.append(entity.character);
                consumed = entity.reference.size();
                break;
            }
        }
        if (consumed == 0) {
            if (const auto reference = characterReference(rest)) {
                appendCodePoint(out, reference->code);
                consumed = reference->length;
            }
        }
        // An unrecognised "&" consumes only itself, so a reference that starts right after it is
        // still decoded.
        if (consumed == 0) {
            out.append(u'&');
            consumed = 1;
        }
        pos = amp + consumed;
    }
    return out;
}

QString escape(QStringView text, Context context) {
    const auto changedByReader = [context](QChar c) {
        return c == u'\r' || (context == Context::Attribute && (c == u'\t' || c == u'\n'));
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (const auto named = namedReferenceFor(c)) {
            out.append(*named);
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendReference(out, QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (c.isSurrogate()) {
            out.append(u'?');
        } else if (c.unicode() >= firstEscapedCodePoint || !ansi::canEncode(c) || changedByReader(c)) {
            appendReference(out, c.unicode());
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace xmlentities
