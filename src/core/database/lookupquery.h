#pragma once

#include "core/database/currency.h"
#include "core/database/rowbuffer.h"

#include <QString>
#include <QVariantList>

class AdoConnection;
class QSqlQuery;

// `ADOZoekLaatste`: a read-only query that finds a stored ride again. It binds `pla_id` only, counts the
// rows of its result exactly and keeps the first row's values.
class LookupQuery {
public:
    explicit LookupQuery(AdoConnection &connection, QString name = QStringLiteral("ADOZoekLaatste"));

    // Setting the text closes the query; the next open runs it.
    void setSql(const QString &sql);
    const QString &sql() const { return sql_; }

    // Connects when needed and runs the text, with the values bound to its "?" markers in order, so that
    // no value needs to be written into the text. Throws RvxError; the query then stays closed.
    void open(const QVariantList &boundValues = {});
    void close();
    bool isOpen() const { return open_; }

    int recordCount() const { return recordCount_; }

    // The first row's values; with no row, NULL.
    qint32 integer(QStringView field) const { return row_.integer(field); }
    QString text(QStringView field) const { return row_.text(field); }
    bool isNull(QStringView field) const { return row_.isNull(field); }

private:
    // Counts the rows of the executed query and keeps the first one's values.
    void take(QSqlQuery &query);

    AdoConnection &connection_;
    QString name_;
    QString sql_;
    RowBuffer row_;
    int recordCount_ = 0;
    bool open_ = false;
};
