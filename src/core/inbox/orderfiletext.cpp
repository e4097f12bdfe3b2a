#include "orderfiletext.h"

#include "platform/ansicodepage.h"

#include <QStringDecoder>

namespace orderfiletext {

QString decode(const QByteArray &bytes) {
    const auto startsWith = [&bytes](std::initializer_list<unsigned char> mark) {
        if (bytes.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char m : mark) {
            if (static_cast<unsigned char>(bytes[i++]) != m)
                return false;
        }
        return true;
    };
    const auto decodeWith = [&bytes](QStringConverter::Encoding encoding, qsizetype markLength) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        return QString(decoder(QByteArrayView(bytes).sliced(markLength)));
    };
    if (startsWith({0xFF, 0xFE}))
        return decodeWith(QStringConverter::Utf16LE, 2);
    if (startsWith({0xFE, 0xFF}))
        return decodeWith(QStringConverter::Utf16BE, 2);
    if (startsWith({0xEF, 0xBB, 0xBF}))
        return decodeWith(QStringConverter::Utf8, 3);
    return ansi::decode(bytes);
}

namespace {

bool alreadyUniform(const QString &text) {
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\n')
            return false;
        if (p[i] == u'\r') {
            if (i + 1 >= n || p[i + 1] != u'\n')
                return false;
            ++i;
        }
    }
    return n == 0 || text.endsWith(QLatin1StringView("\r\n"));
}

} // namespace

QString uniformLineBreaks(QString text) {
    // Orders normally arrive with CR LF throughout; they are passed on without a copy.
    if (alreadyUniform(text))
        return text;

    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != u'\r' && p[i] != u'\n')
            continue;
        out.append(QStringView(p + lineStart, i - lineStart));
        out.append(QLatin1StringView("\r\n"));
        if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < n) {
        out.append(QStringView(p + lineStart, n - lineStart));
        out.append(QLatin1StringView("\r\n"));
    }
    return out;
}

} // namespace orderfiletext
