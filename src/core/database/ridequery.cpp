#include "core/database/ridequery.h"

#include "core/database/adoconnection.h"
#include "core/database/columncheck.h"
#include "core/database/planninglayout.h"
#include "core/platform/rvxerror.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// The table a new row goes into: the one the query's text reads from.
QString tableOf(const QString &sql) {
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([\\w.\\[\\]\"]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return from.match(sql).captured(1);
}

// A text whose condition can never hold, such as "SELECT * FROM PLANNING WHERE 1=0", gives the table's
// layout and never a row: what it gives depends on the connection only.
bool givesNoRows(const QString &sql) {
    static const QRegularExpression never(QStringLiteral("\\bWHERE\\s+1\\s*=\\s*0\\s*;?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return never.match(sql).hasMatch();
}

const char *identityColumnOf(std::span<const ColumnSpec> columns) {
    for (const ColumnSpec &column : columns) {
        if (column.kind == FieldKind::Identity)
            return column.name;
    }
    return nullptr;
}

} // namespace

RideQuery::RideQuery(AdoConnection &connection, QString name)
    : connection_(connection)
    , name_(std::move(name))
    , row_(name_, planningColumns()) {}

void RideQuery::setSql(const QString &sql) {
    close();
    sql_ = sql;
}

void RideQuery::open() {
    close();
    const QString table = tableOf(sql_);
    if (table.isEmpty())
        throw RvxError(name_ + QStringLiteral(": de query noemt geen tabel om de rit in op te slaan"));
    bindLayout();
    table_ = table;
    open_ = true;
}

void RideQuery::bindLayout() {
    connection_.open(); // a new connection, or one to a replaced database file, is learned anew
    if (!layout_.empty() && layoutSession_ == connection_.session() && layoutSql_ == sql_ &&
        connection_.quietFor() < layoutTrustedFor_) {
        row_.bind(layout_);
        return;
    }
    layout_.clear();
    QSqlQuery query = connection_.execute(sql_, {}, AdoConnection::Access::Read);
    std::vector<BoundField> fields = bindFields(planningColumns(), query, connection_.backend(), name_);
    if (givesNoRows(sql_)) {
        layout_ = fields;
        layoutSql_ = sql_;
        layoutSession_ = connection_.session();
    }
    row_.bind(std::move(fields));
    if (query.next())
        row_.load(query, connection_.backend());
}

void RideQuery::close() {
    row_.unbind();
    storedIdentity_.reset();
    open_ = false;
    inserting_ = false;
}

void RideQuery::append() {
    if (!open_)
        throw RvxError(name_ + QStringLiteral(": Cannot perform this operation on a closed dataset"));
    row_.clear();
    storedIdentity_.reset();
    inserting_ = true;
    if (afterInsert_)
        afterInsert_(*this);
}

RowBuffer &RideQuery::writable() {
    if (open_ && !inserting_)
        throw RvxError(name_ + QStringLiteral(": Dataset not in edit or insert mode"));
    return row_; // a closed query reports itself through the row
}

void RideQuery::post() {
    if (!open_ || !inserting_)
        throw RvxError(name_ + QStringLiteral(": Dataset not in edit or insert mode"));
    storedIdentity_.reset();
    const std::vector<int> fields = row_.assignedFields();
    const bool reportIdentity = connection_.insertReportsIdentity(); // connects first when needed
    const BackendKind backend = connection_.backend();
    QVariantList values;
    values.reserve(qsizetype(fields.size()));
    for (int index : fields)
        values.append(row_.databaseValue(index, backend));
    // The identity straight from the insert spares a look-up; the statement is the same either way. On
    // SQLite the insert goes the way that binds the long text as the UTF-8 the row holds.
    if (reportIdentity || backend == BackendKind::Sqlite) {
        const QVariant identity =
            connection_.executeReturning(insertStatement(fields, reportIdentity), values);
        if (!identity.isNull())
            storedIdentity_ = qint32(identity.toLongLong());
    } else {
        connection_.executePrepared(insertStatement(fields, false), values, AdoConnection::Access::Write);
    }
    inserting_ = false;
}

void RideQuery::postAgain() {
    if (!open_)
        throw RvxError(name_ + QStringLiteral(": Cannot perform this operation on a closed dataset"));
    inserting_ = true;
    post();
}

QString RideQuery::insertStatement(const std::vector<int> &fields, bool reportIdentity) const {
    const char *identity = reportIdentity ? identityColumnOf(planningColumns()) : nullptr;
    const QString returning =
        identity ? QStringLiteral(" RETURNING ") + QLatin1StringView(identity) : QString();
    if (fields.empty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_) + returning;
    QString columns;
    QString markers;
    for (int index : fields) {
        if (!columns.isEmpty()) {
            columns += QLatin1StringView(", ");
            markers += QLatin1StringView(", ");
        }
        columns += QLatin1StringView(row_.field(index).spec->name);
        markers += QLatin1Char('?');
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table_, columns, markers) + returning;
}
