#include "columncheck.h"

#include "platform/rvxerror.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

namespace {

using Class = ResultColumn::Class;

// SQLite keeps no types of its own: the declared type, such as "VARCHAR(50)", says what a column is.
ResultColumn fromDeclaredType(const QString &name, const QString &declared) {
    ResultColumn column{name, Class::Other, -1, -1, declared};
    const QString upper = declared.toUpper();
    static const QRegularExpression sizes(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch match = sizes.match(upper);
    const auto contains = [&](const char *word) {
        return upper.contains(QLatin1StringView(word));
    };
    if (contains("INT")) {
        column.type = Class::Integer;
    } else if (contains("CHAR") || contains("CLOB") || contains("TEXT")) {
        column.type = Class::Text;
        if (match.hasMatch())
            column.length = match.captured(1).toInt();
    } else if (contains("DATE") || contains("TIME")) {
        column.type = Class::DateTime;
    } else if (contains("DEC") || contains("NUM") || contains("REAL") || contains("FLOA") ||
               contains("DOUB") || contains("MONEY")) {
        column.type = Class::Decimal;
        if (match.hasMatch())
            column.scale = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    }
    return column;
}

QList<ResultColumn> describeSqliteResult(const QSqlQuery &query) {
    QList<ResultColumn> columns;
    const QSqlRecord record = query.record();
    const QVariant handle = query.result()->handle();
    sqlite3_stmt *statement =
        handle.isValid() ? *static_cast<sqlite3_stmt *const *>(handle.constData()) : nullptr;
    for (int i = 0; i < record.count(); ++i) {
        const char *declared = statement ? sqlite3_column_decltype(statement, i) : nullptr;
        columns.append(
            fromDeclaredType(record.fieldName(i), declared ? QString::fromUtf8(declared) : QString()));
    }
    return columns;
}

struct OdbcType {
    int code;
    const char *name;
    Class type;
};

constexpr OdbcType odbcTypes[] = {
    {SQL_INTEGER, "INTEGER", Class::Integer},
    {SQL_SMALLINT, "SMALLINT", Class::Other},
    {SQL_TINYINT, "TINYINT", Class::Other},
    {SQL_BIGINT, "BIGINT", Class::Other},
    {SQL_BIT, "BIT", Class::Other},
    {SQL_DECIMAL, "DECIMAL", Class::Decimal},
    {SQL_NUMERIC, "NUMERIC", Class::Decimal},
    {SQL_FLOAT, "FLOAT", Class::Decimal},
    {SQL_REAL, "REAL", Class::Decimal},
    {SQL_DOUBLE, "DOUBLE", Class::Decimal},
    {SQL_CHAR, "CHAR", Class::Text},
    {SQL_VARCHAR, "VARCHAR", Class::Text},
    {SQL_LONGVARCHAR, "LONGVARCHAR", Class::Text},
    {SQL_WCHAR, "WCHAR", Class::Text},
    {SQL_WVARCHAR, "WVARCHAR", Class::Text},
    {SQL_WLONGVARCHAR, "WLONGVARCHAR", Class::Text},
    {SQL_TYPE_TIMESTAMP, "TIMESTAMP", Class::DateTime},
    {SQL_TIMESTAMP, "TIMESTAMP", Class::DateTime},
    {SQL_TYPE_DATE, "DATE", Class::Other},
    {SQL_TYPE_TIME, "TIME", Class::Other},
    {SQL_BINARY, "BINARY", Class::Other},
    {SQL_VARBINARY, "VARBINARY", Class::Other},
    {SQL_LONGVARBINARY, "LONGVARBINARY", Class::Other},
    {SQL_GUID, "GUID", Class::Other},
};

ResultColumn fromOdbcField(const QSqlField &field) {
    ResultColumn column{field.name(), Class::Other, -1, -1,
                        QStringLiteral("SQL type %1").arg(field.typeID())};
    for (const OdbcType &known : odbcTypes) {
        if (known.code == field.typeID()) {
            column.type = known.type;
            column.typeName = QString::fromLatin1(known.name);
            break;
        }
    }
    if (column.type == Class::Text && field.length() > 0 && field.typeID() != SQL_LONGVARCHAR &&
        field.typeID() != SQL_WLONGVARCHAR)
        column.length = field.length();
    if (column.type == Class::Decimal && field.typeID() != SQL_FLOAT && field.typeID() != SQL_REAL &&
        field.typeID() != SQL_DOUBLE)
        column.scale = qMax(field.precision(), 0);
    if (column.length > 0)
        column.typeName += QStringLiteral("(%1)").arg(column.length);
    return column;
}

bool compatible(FieldKind kind, Class type) {
    switch (kind) {
    case FieldKind::Identity:
    case FieldKind::Integer:
        return type == Class::Integer;
    case FieldKind::Decimal:
        return type == Class::Decimal;
    case FieldKind::Text:
    case FieldKind::LongText:
        return type == Class::Text;
    case FieldKind::DateTime:
        return type == Class::DateTime;
    }
    return false;
}

BoundField bindOne(const ColumnSpec &spec, int index, const ResultColumn &column) {
    BoundField field{&spec, index, -1, 4};
    if (spec.kind == FieldKind::Text)
        field.textLimit = column.length > 0 ? qMin(spec.size, column.length) : spec.size;
    if (spec.kind == FieldKind::Decimal && column.scale >= 0)
        field.storedScale = qMin(column.scale, 4);
    return field;
}

} // namespace

QList<ResultColumn> describeResult(const QSqlQuery &query, BackendKind backend) {
    if (backend == BackendKind::Sqlite)
        return describeSqliteResult(query);
    QList<ResultColumn> columns;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        columns.append(fromOdbcField(record.field(i)));
    return columns;
}

std::vector<BoundField> bindFields(std::span<const ColumnSpec> listed, const QList<ResultColumn> &result,
                                   const QString &queryName) {
    QHash<QString, int> byName;
    byName.reserve(result.size());
    for (int i = int(result.size()) - 1; i >= 0; --i)
        byName.insert(result[i].name.toLower(), i); // the first of equal names wins
    std::vector<BoundField> fields;
    fields.reserve(listed.size());
    for (const ColumnSpec &spec : listed) {
        const auto found = byName.constFind(spec.columnName());
        if (found == byName.constEnd())
            throw RvxError(QStringLiteral("%1: Field '%2' not found").arg(queryName, spec.columnName()));
        const ResultColumn &column = result[*found];
        if (!compatible(spec.kind, column.type))
            throw RvxError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                               .arg(queryName, spec.columnName(), spec.typeName(), column.typeName));
        fields.push_back(bindOne(spec, *found, column));
    }
    return fields;
}
