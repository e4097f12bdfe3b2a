/*
 * Runs a read-only look-up through the connection and keeps only the identity column of the first
 * row it gives, along with the count of all rows. open always closes first, then runs the text
 * plainly when it has no values and prepared when it has some. take binds the identity field to
 * the result, steps through every row, loads the first, and finishes the query.
 */
#include "core/database/lookupquery.h"

#include "core/database/adoconnection.h"
#include "core/database/columncheck.h"
#include "core/database/planninglayout.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// A one-column span holding the listed column of kind Identity, so the row buffer binds and reads
// only that field.
std::span<const ColumnSpec> identityColumn() {
    const std::span<const ColumnSpec> all = planningColumns();
    const auto id = std::find_if(all.begin(), all.end(),
                                 [](const ColumnSpec &c) { return c.kind == FieldKind::Identity; });
    return all.subspan(std::size_t(id - all.begin()), 1);
}

} // namespace

LookupQuery::LookupQuery(AdoConnection &connection, QString name)
    : connection_(connection)
    , name_(std::move(name))
    , row_(name_, identityColumn()) {}

void LookupQuery::setSql(const QString &sql) {
    close();
    sql_ = sql;
}

void LookupQuery::open(const QVariantList &boundValues) {
    close();
    // A look-up with values is the kind sent again with other ones: it is kept prepared.
    if (boundValues.isEmpty()) {
        QSqlQuery query = connection_.execute(sql_, boundValues, AdoConnection::Access::Read);
        take(query);
    } else {
        take(connection_.executePrepared(sql_, boundValues, AdoConnection::Access::Read));
    }
}

void LookupQuery::take(QSqlQuery &query) {
    const BackendKind backend = connection_.backend();
    row_.bind(bindFields(identityColumn(), query, backend, name_));
    int count = 0;
    // Every row is stepped through so the count is exact, but only the row seen at count zero is
    // loaded into the buffer.
    while (query.next()) {
        if (count++ == 0)
            row_.load(query, backend);
    }
    query.finish(); // no cursor or read lock stays behind the kept statement
    recordCount_ = count;
    open_ = true;
}

void LookupQuery::close() {
    row_.unbind();
    recordCount_ = 0;
    open_ = false;
}
