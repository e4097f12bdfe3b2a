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
    {
        QSqlQuery query = connection_.execute(sql_, {}, AdoConnection::Access::Read);
        row_.bind(bindFields(planningColumns(), query, connection_.backend(), name_));
        if (query.next())
            row_.load(query, connection_.backend());
    }
    table_ = table;
    open_ = true;
}

void RideQuery::close() {
    row_.unbind();
    open_ = false;
    inserting_ = false;
}

void RideQuery::append() {
    if (!open_)
        throw RvxError(name_ + QStringLiteral(": Cannot perform this operation on a closed dataset"));
    row_.clear();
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
    const std::vector<int> fields = row_.assignedFields();
    QVariantList values;
    values.reserve(qsizetype(fields.size()));
    for (int index : fields)
        values.append(row_.databaseValue(index, connection_.backend()));
    connection_.execute(insertStatement(fields), values, AdoConnection::Access::Write);
    inserting_ = false;
}

QString RideQuery::insertStatement(const std::vector<int> &fields) const {
    if (fields.empty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_);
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
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table_, columns, markers);
}
