#pragma once

#include <QtGlobal>

// One code point in UTF-8, written by hand where a text is built byte by byte (a long remark, a journal
// line) and a conversion of the whole would cost a copy.
namespace utf8 {

inline qsizetype length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes `c` at `at`, which has room for length(c) bytes, and returns the end.
inline char *write(char *at, char32_t c) {
    if (c < 0x80) {
        *at++ = char(c);
        return at;
    }
    if (c < 0x800) {
        *at++ = char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        *at++ = char(0xE0 | (c >> 12));
        *at++ = char(0x80 | ((c >> 6) & 0x3F));
    } else {
        *at++ = char(0xF0 | (c >> 18));
        *at++ = char(0x80 | ((c >> 12) & 0x3F));
        *at++ = char(0x80 | ((c >> 6) & 0x3F));
    }
    *at++ = char(0x80 | (c & 0x3F));
    return at;
}

} // namespace utf8
