/*
 * Builds one-line JSON objects by hand. appendJsonString turns UTF-16 text into a quoted UTF-8
 * string, escaping quotes, backslashes, control characters, U+FEFF and lone surrogates. JsonLine
 * keeps name and finished-JSON pairs, which toJson joins in name order; nested objects are turned
 * into text when they are added.
 */
#include "core/delivery/jsonline.h"

#include "core/platform/utf8.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace {

// Writes at `at`, which has room for the longest form of the unit (six bytes), and returns the end.
char *writeEscape(char *at, char16_t unit) {
    static constexpr char hex[] = "0123456789abcdef";
    *at++ = '\\';
    *at++ = 'u';
    *at++ = hex[(unit >> 12) & 0xf];
    *at++ = hex[(unit >> 8) & 0xf];
    *at++ = hex[(unit >> 4) & 0xf];
    *at++ = hex[unit & 0xf];
    return at;
}

char *writeAscii(char *at, char16_t c) {
    // named stays zero for characters with no short escape, and those return from the default
    // branch, so only the seven named characters reach the backslash pair below.
    char named = 0;
    switch (c) {
    case u'"':
        named = '"';
        break;
    case u'\\':
        named = '\\';
        break;
    case u'\b':
        named = 'b';
        break;
    case u'\f':
        named = 'f';
        break;
    case u'\n':
        named = 'n';
        break;
    case u'\r':
        named = 'r';
        break;
    case u'\t':
        named = 't';
        break;
    default:
        if (c < 0x20)
            return writeEscape(at, c);
        *at++ = char(c);
        return at;
    }
    *at++ = '\\';
    *at++ = named;
    return at;
}

} // namespace

void appendJsonString(QByteArray &out, QStringView value) {
    // Six bytes is the most a UTF-16 unit becomes (an escape); a pair becomes four.
    const qsizetype start = out.size();
    // Room for the worst case of an escape per unit plus two quotes: three units reserve 20 bytes,
    // and the truncate at the end gives back what went unused.
    out.resize(start + 6 * value.size() + 2);
    char *at = out.data() + start;
    *at++ = '"';
    const char16_t *c = value.utf16();
    const char16_t *const end = c + value.size();
    while (c != end) {
        if (*c < 0x80) {
            at = writeAscii(at, *c++);
        } else if (*c == 0xfeff) {
            at = writeEscape(at, *c++);
        } else if (QChar::isHighSurrogate(*c) && c + 1 != end && QChar::isLowSurrogate(c[1])) {
            at = utf8::write(at, QChar::surrogateToUcs4(c[0], c[1]));
            c += 2;
        } else if (QChar::isSurrogate(*c)) {
            at = writeEscape(at, *c++); // half a pair has no UTF-8
        } else {
            at = utf8::write(at, *c++);
        }
    }
    *at++ = '"';
    out.truncate(at - out.constData());
}

JsonLine &JsonLine::member(const QByteArray &name, QByteArray json) {
    members_.emplace_back(name, std::move(json));
    return *this;
}

JsonLine &JsonLine::text(const QByteArray &name, QStringView value) {
    QByteArray json;
    appendJsonString(json, value);
    return member(name, std::move(json));
}

JsonLine &JsonLine::number(const QByteArray &name, qint64 value) {
    return member(name, QByteArray::number(value));
}

JsonLine &JsonLine::boolean(const QByteArray &name, bool value) {
    return member(name, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

JsonLine &JsonLine::object(const QByteArray &name, const JsonLine &value) {
    return member(name, value.toJson());
}

JsonLine &JsonLine::textArray(const QByteArray &name, const QList<QString> &values) {
    QByteArray json = "[";
    for (const QString &value : values) {
        if (json.size() > 1)
            json += ',';
        appendJsonString(json, value);
    }
    return member(name, json + ']');
}

QByteArray JsonLine::toJson() const {
    std::vector<const std::pair<QByteArray, QByteArray> *> sorted;
    sorted.reserve(members_.size());
    // Two braces, plus per member its quotes, colon and comma: "a":1 and "bc":true reserve 18
    // bytes for the 17 written.
    qsizetype size = 2;
    for (const auto &m : members_) {
        sorted.push_back(&m);
        size += m.first.size() + m.second.size() + 4;
    }
    // The stable sort writes members added under one name in the order they were added; sorting
    // pointers copies no byte arrays.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto *a, const auto *b) { return a->first < b->first; });
    QByteArray json;
    json.reserve(size);
    json += '{';
    for (const auto *m : sorted) {
        if (json.size() > 1)
            json += ',';
        json += '"';
        json += m->first;
        json += "\":";
        json += m->second;
    }
    json += '}';
    return json;
}
