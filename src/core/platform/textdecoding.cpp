#include "core/platform/textdecoding.h"

#include "core/platform/ansicodepage.h"

#include <QStringDecoder>

#include <initializer_list>

namespace {

// UTF-16 may hold halves of a pair without the other half. Such a text cannot be written as UTF-8 or
// Windows-1252 and would read back differently; made U+FFFD once here, it is the same character in the
// log, in a name and in what is written.
QString withoutUnpairedSurrogates(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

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
        // The mark is already passed by; a second one is a character of the text.
        QStringDecoder decoder(encoding,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return withoutUnpairedSurrogates(decoder(bytes.sliced(markLength)));
    };
    if (startsWith({0xFF, 0xFE}))
        return decodeWith(QStringConverter::Utf16LE, 2);
    if (startsWith({0xFE, 0xFF}))
        return decodeWith(QStringConverter::Utf16BE, 2);
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return decodeWith(QStringConverter::Utf8, 3);
    return ansi::decode(bytes);
}
