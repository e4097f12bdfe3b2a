/*
 * Binds the columns a caller lists to the result of an executed query and ties each to its index
 * in that result. ResultDescription wraps the query's record and, on SQLite, the statement handle.
 * On SQLite a column's class comes from the declared type text; on other backends it comes from
 * the ODBC type code. bindFields looks each listed name up, checks its kind with compatible(), and
 * lets bindOne() derive the text limit and the stored scale. The database's type name is built
 * only when a mismatch message needs it, by asking for the column a second time.
 */
#include "core/database/columncheck.h"

#include "core/platform/rvxerror.h"

#include <QHash>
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

// The numbers in "VARCHAR(50)" or "DECIMAL(18,2)"; -1 for each that is missing.
std::pair<int, int> declaredSizes(QStringView declared) {
    const qsizetype open = declared.indexOf(QLatin1Char('('));
    if (open < 0)
        return {-1, -1};
    const qsizetype close = declared.indexOf(QLatin1Char(')'), open);
    // A missing ")" takes everything after "(" as the inside.
    const QStringView inside = declared.mid(open + 1, close < 0 ? -1 : close - open - 1);
    // Example: "DECIMAL(18,2)" gives inside "18,2", comma 2, first 18, second 2. "VARCHAR(50)" has
    // no comma, so the whole inside is read and second stays -1. "VARCHAR(MAX)" fails toInt and
    // gives {-1, -1}.
    const qsizetype comma = inside.indexOf(QLatin1Char(','));
    bool ok = false;
    const int first = inside.left(comma).trimmed().toInt(&ok);
    if (!ok)
        return {-1, -1};
    const int second = comma < 0 ? -1 : inside.mid(comma + 1).trimmed().toInt(&ok);
    // When the part after the comma is not a number, the first size is kept and the second becomes
    // -1.
    return {first, comma < 0 || ok ? second : -1};
}

// SQLite keeps no types of its own: the declared type, such as "VARCHAR(50)", says what a column is.
ResultColumn fromDeclaredType(const QString &declared) {
    // The tests run in order and the first match wins, so a type holding "INT" is Integer whatever
    // else it holds. An empty declared type matches nothing and stays Other.
    ResultColumn column{Class::Other, -1, -1, declared};
    const auto contains = [&](const char *word) {
        return declared.contains(QLatin1StringView(word), Qt::CaseInsensitive);
    };
    if (contains("INT")) {
        column.type = Class::Integer;
    } else if (contains("CHAR") || contains("CLOB") || contains("TEXT")) {
        column.type = Class::Text;
        // "TEXT" has no size, so its length stays -1 and nothing is cut.
        column.length = declaredSizes(declared).first;
    } else if (contains("DATE") || contains("TIME")) {
        column.type = Class::DateTime;
    } else if (contains("DEC") || contains("NUM") || contains("REAL") || contains("FLOA") ||
               contains("DOUB") || contains("MONEY")) {
        column.type = Class::Decimal;
        const auto [precision, scale] = declaredSizes(declared);
        // No declared size gives scale -1. "DECIMAL(10)" gives precision 10, scale -1, and so
        // scale 0.
        column.scale = precision < 0 ? -1 : qMax(scale, 0);
    }
    return column;
}

struct OdbcType {
    int code;
    const char *name;
    Class type;
};

// Entries of class Other never pass compatible(), so a SMALLINT, BIGINT or DATE column fails any
// listed kind. They are here only to name the type in the message. A code missing from the table
// also stays Other.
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

// The type's name is only wanted for a mismatch message, so it is made only then.
ResultColumn fromOdbcField(const QSqlField &field, bool named) {
    ResultColumn column;
    const char *name = nullptr;
    for (const OdbcType &known : odbcTypes) {
        if (known.code == field.typeID()) {
            column.type = known.type;
            name = known.name;
            break;
        }
    }
    // Long text types are treated as unbounded: their reported length is never used as a limit.
    const bool unbounded = field.typeID() == SQL_LONGVARCHAR || field.typeID() == SQL_WLONGVARCHAR;
    if (column.type == Class::Text && field.length() > 0 && !unbounded)
        column.length = field.length();
    const bool floating =
        field.typeID() == SQL_FLOAT || field.typeID() == SQL_REAL || field.typeID() == SQL_DOUBLE;
    // Floating types keep scale -1, having no fixed digits after the point. For the other decimal
    // types the field's precision is taken as the scale.
    if (column.type == Class::Decimal && !floating)
        column.scale = qMax(field.precision(), 0);
    if (named) {
        column.typeName =
            name ? QString::fromLatin1(name) : QStringLiteral("SQL type %1").arg(field.typeID());
        if (column.length > 0)
            column.typeName += QStringLiteral("(%1)").arg(column.length);
    }
    return column;
}

// The columns of an executed query, by name and by what the driver says of them.
class ResultDescription {
public:
    ResultDescription(const QSqlQuery &query, BackendKind backend)
        : record_(query.record()) {
        if (backend == BackendKind::Sqlite) {
            // Without a valid handle, statement_ stays null and column() falls back to the ODBC
            // description.
            const QVariant handle = query.result()->handle();
            if (handle.isValid())
                statement_ = *static_cast<sqlite3_stmt *const *>(handle.constData());
        }
    }

    // For many names at once a table of all names pays; for one or two a search does.
    int indexOf(const QString &lowerName, bool manyNames) {
        if (!manyNames)
            return record_.indexOf(lowerName);
        // The table is built once, on the first lookup, and reused for every later name.
        if (byName_.isEmpty()) {
            byName_.reserve(record_.count());
            // Inserting from the last index down means the lowest index of a repeated name is
            // inserted last and overwrites the others.
            for (int i = record_.count() - 1; i >= 0; --i)
                byName_.insert(record_.fieldName(i).toLower(), i); // the first of equal names wins
        }
        return byName_.value(lowerName, -1);
    }

    ResultColumn column(int index, bool named) const {
        if (!statement_)
            return fromOdbcField(record_.field(index), named);
        const char *declared = sqlite3_column_decltype(statement_, index);
        return fromDeclaredType(declared ? QString::fromUtf8(declared) : QString());
    }

private:
    QSqlRecord record_;
    sqlite3_stmt *statement_ = nullptr;
    QHash<QString, int> byName_;
};

// Identity and Integer both need an Integer column; Text and LongText both need a Text column.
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
    // By default there is no text limit and four stored decimals, the most that Currency keeps.
    BoundField field{&spec, index, -1, 4};
    // Example: a spec size of 100 on a VARCHAR(50) column gives 50. An unbounded column keeps the
    // spec's 100.
    if (spec.kind == FieldKind::Text)
        field.textLimit = column.length > 0 ? qMin(spec.size, column.length) : spec.size;
    // A scale of 2 gives 2, a scale of 6 is capped at 4, and an unknown scale keeps the default of
    // 4.
    if (spec.kind == FieldKind::Decimal && column.scale >= 0)
        field.storedScale = qMin(column.scale, 4);
    return field;
}

} // namespace

std::vector<BoundField> bindFields(std::span<const ColumnSpec> listed, const QSqlQuery &query,
                                   BackendKind backend, const QString &queryName) {
    ResultDescription result(query, backend);
    // Up to four names are each found by a search of the record; from five on, the hash table is
    // built.
    const bool manyNames = listed.size() > 4;
    std::vector<BoundField> fields;
    fields.reserve(listed.size());
    for (const ColumnSpec &spec : listed) {
        const QString name = spec.columnName();
        const int index = result.indexOf(name, manyNames);
        // The first unknown or mismatched column throws, and the fields bound so far are discarded
        // with the vector.
        if (index < 0)
            throw RvxError(QStringLiteral("%1: Field '%2' not found").arg(queryName, name));
        const ResultColumn column = result.column(index, false);
        if (!compatible(spec.kind, column.type))
            throw RvxError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                               .arg(queryName, name, spec.typeName(), result.column(index, true).typeName));
        fields.push_back(bindOne(spec, index, column));
    }
    return fields;
}
