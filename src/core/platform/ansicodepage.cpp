#include "core/platform/ansicodepage.h"

#include <array>

namespace ansi {
namespace {

// 0x80..0x9F; the five bytes Windows leaves undefined map to the C1 control of the same value, as
// MultiByteToWideChar does, so that decoding and encoding round-trip every byte.
constexpr std::array<char16_t, 32> high = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int byteFor(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (std::size_t i = 0; i < high.size(); ++i) {
        if (high[i] == u)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

QByteArray encode(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char *p = out.data();
    for (QChar c : text) {
        const int b = byteFor(c.unicode());
        *p++ = char(b < 0 ? '?' : b);
    }
    return out;
}

QString decode(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *p = out.data();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *p++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return out;
}

bool canEncode(QChar c) {
    return byteFor(c.unicode()) >= 0;
}

} // namespace ansi
