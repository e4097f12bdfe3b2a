#include "core/inbox/orderfiletext.h"

namespace orderfiletext {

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
