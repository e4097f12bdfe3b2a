#include "core/delivery/jsonline.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace {

char hexDigit(unsigned value) {
    return "0123456789abcdef"[value & 0xf];
}

void appendEscape(QByteArray &out, char16_t unit) {
    out += "\\u";
    out += hexDigit(unit >> 12);
    out += hexDigit(unit >> 8);
    out += hexDigit(unit >> 4);
    out += hexDigit(unit);
}

void appendAscii(QByteArray &out, char16_t c) {
    switch (c) {
    case u'"':
        out += "\\\"";
        return;
    case u'\\':
        out += "\\\\";
        return;
    case u'\b':
        out += "\\b";
        return;
    case u'\f':
        out += "\\f";
        return;
    case u'\n':
        out += "\\n";
        return;
    case u'\r':
        out += "\\r";
        return;
    case u'\t':
        out += "\\t";
        return;
    default:
        if (c < 0x20)
            appendEscape(out, c);
        else
            out += char(c);
    }
}

void appendUtf8(QByteArray &out, char32_t c) {
    if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
    }
    out += char(0x80 | (c & 0x3f));
}

} // namespace

void appendJsonString(QByteArray &out, QStringView value) {
    out.reserve(out.size() + value.size() + 2);
    out += '"';
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c < 0x80) {
            appendAscii(out, c);
        } else if (c == 0xfeff) {
            appendEscape(out, c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < value.size() &&
                   QChar::isLowSurrogate(value[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(c, value[++i].unicode()));
        } else if (QChar::isSurrogate(c)) {
            appendEscape(out, c); // half a pair has no UTF-8
        } else {
            appendUtf8(out, c);
        }
    }
    out += '"';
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
    qsizetype size = 2;
    for (const auto &m : members_) {
        sorted.push_back(&m);
        size += m.first.size() + m.second.size() + 4;
    }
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
