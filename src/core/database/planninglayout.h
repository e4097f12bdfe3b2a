#pragma once

#include <QString>
#include <QStringView>

#include <span>

// How the bridge treats a column of `planning`: which typed field rules apply to it.
enum class FieldKind { Identity, Integer, Decimal, Text, LongText, DateTime };

struct ColumnSpec {
    const char *name;
    FieldKind kind;
    int size;  // characters for Text, digits for Decimal, else 0
    int scale; // digits after the point for Decimal, else 0
    bool readOnly;

    QString columnName() const { return QString::fromLatin1(name); }
    // The type as the column list states it, such as "text(50)" or "decimal(18,2)".
    QString typeName() const;
};

// The 142 columns of `planning` that the ride query binds by name.
std::span<const ColumnSpec> planningColumns();
