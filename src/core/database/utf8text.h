#pragma once

#include <QByteArray>
#include <QMetaType>

// A text held in UTF-8: how the ride's long text waits for the database. A large remark costs half of
// what a QString would, and SQLite stores these very bytes instead of converting a UTF-16 copy.
struct Utf8Text {
    QByteArray bytes;
};

Q_DECLARE_METATYPE(Utf8Text)
