#include "core/platform/textdecoding.h"

#include "core/platform/ansicodepage.h"

#include <QStringDecoder>

#include <initializer_list>

QString decodeText(QByteArrayView bytes) {
    const auto startsWith = [bytes](std::initializer_list<unsigned char> mark) {
        if (bytes.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char m : mark) {
            if (static_cast<unsigned char>(bytes[i++]) != m)
                return false;
        }
        return true;
    };
    const auto decodeWith = [bytes](QStringConverter::Encoding encoding, qsizetype markLength) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        return QString(decoder(bytes.sliced(markLength)));
    };
    if (startsWith({0xFF, 0xFE}))
        return decodeWith(QStringConverter::Utf16LE, 2);
    if (startsWith({0xFE, 0xFF}))
        return decodeWith(QStringConverter::Utf16BE, 2);
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return decodeWith(QStringConverter::Utf8, 3);
    return ansi::decode(bytes);
}
