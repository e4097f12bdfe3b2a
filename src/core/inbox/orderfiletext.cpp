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

    // Every lone CR or LF becomes CR LF, and a last line without a break gets one: the text only grows.
    // It grows where it is and is filled in from its end, so a large file is never held twice.
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    qsizetype added = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        else if (p[i] == u'\r' || p[i] == u'\n')
            ++added;
    }
    const bool unterminated = p[n - 1] != u'\r' && p[n - 1] != u'\n';
    if (unterminated)
        added += 2;

    text.resize(n + added);
    QChar *d = text.data();
    qsizetype to = n + added; // everything from here on is final; it never overtakes what is unread
    if (unterminated) {
        d[--to] = u'\n';
        d[--to] = u'\r';
    }
    for (qsizetype from = n - 1; from >= 0; --from) {
        const QChar c = d[from];
        if (c != u'\r' && c != u'\n') {
            d[--to] = c;
            continue;
        }
        if (c == u'\n' && from > 0 && d[from - 1] == u'\r')
            --from; // a CR LF pair stays as it is
        d[--to] = u'\n';
        d[--to] = u'\r';
    }
    return text;
}

} // namespace orderfiletext
