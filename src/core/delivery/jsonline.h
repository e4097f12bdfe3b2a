#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

// One JSON object on one line, byte for byte as QJsonDocument::toJson(Compact) writes it (members sorted
// by name, strings in UTF-8 with the same escapes), at a small part of its cost: the progress journal
// writes lines for every order. Strings have a U+FEFF escaped too, which QJsonDocument::fromJson would
// drop at the start of a string. Member names are plain ASCII (QByteArrayLiteral costs no copy).
class JsonLine {
public:
    JsonLine &text(const QByteArray &name, QStringView value);
    JsonLine &number(const QByteArray &name, qint64 value);
    JsonLine &boolean(const QByteArray &name, bool value);
    JsonLine &object(const QByteArray &name, const JsonLine &value);
    JsonLine &textArray(const QByteArray &name, const QList<QString> &values);

    // The object, without a line end.
    QByteArray toJson() const;

private:
    JsonLine &member(const QByteArray &name, QByteArray json);
    std::vector<std::pair<QByteArray, QByteArray>> members_;
};

// `value` as a JSON string, quotes included, appended to `out`.
void appendJsonString(QByteArray &out, QStringView value);
