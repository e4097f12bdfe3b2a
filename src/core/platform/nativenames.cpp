/*
 * Turns a file name's raw bytes into text without losing any byte. text() walks the bytes and asks
 * sequenceAt for a well-formed UTF-8 sequence at each position. A sequence is decoded to its code
 * point, as a surrogate pair above U+FFFF; a byte that starts none is written as \xHH and the walk
 * goes on at the next byte.
 */
#include "core/platform/nativenames.h"

namespace nativenames {
namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence at the start of bytes, and its length; length 0 when
// the first byte starts none (no overlong forms, no surrogates, nothing beyond U+10FFFF).
struct Sequence {
    char32_t code = 0;
    qsizetype length = 0;
};

// Bytes past the end read as 0, which is no continuation byte, so a sequence cut off by the end
// gives length 0.
Sequence sequenceAt(QByteArrayView bytes) {
    const auto at = [bytes](qsizetype i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return {lead, 1};
    qsizetype length = 0;
    char32_t code = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    // Lead bytes C0 and C1 are left out because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        // After E0 the second byte must be at least A0 to rule out overlong forms; after ED at
        // most 9F to rule out encoded surrogates.
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        // After F0 the second byte must be at least 90 to rule out overlong forms; after F4 at
        // most 8F to stay within U+10FFFF.
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    if (at(1) < secondLow || at(1) > secondHigh)
        return {};
    for (qsizetype i = 1; i < length; ++i) {
        if (!isContinuation(at(i)))
            return {};
        // Each continuation adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        code = (code << 6) | (at(i) & 0x3F);
    }
    return {code, length};
}

} // namespace

QString text(QByteArrayView name) {
    QString out;
    out.reserve(name.size());
    qsizetype i = 0;
    while (i < name.size()) {
        const Sequence sequence = sequenceAt(name.sliced(i));
        if (sequence.length == 0) {
            // Two uppercase hex digits per byte, so a lone byte 0xE9 becomes "\xE9".
            out += QString::asprintf("\\x%02X", static_cast<unsigned char>(name[i]));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(sequence.code)) {
            out += QChar(QChar::highSurrogate(sequence.code));
            out += QChar(QChar::lowSurrogate(sequence.code));
        } else {
            out += QChar(char16_t(sequence.code));
        }
        i += sequence.length;
    }
    return out;
}

} // namespace nativenames
