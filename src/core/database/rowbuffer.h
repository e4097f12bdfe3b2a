#pragma once

#include "core/database/backendplan.h"
#include "core/database/columncheck.h"
#include "core/database/currency.h"
#include "core/database/utf8text.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <span>
#include <variant>
#include <vector>

class QSqlQuery;

// The values of one row of a query, held by the query's listed fields, with the typed field rules that
// govern setting and reading them. Every failure throws RvxError.
class RowBuffer {
public:
    RowBuffer(QString queryName, std::span<const ColumnSpec> listed);

    // Ties the listed fields to the result columns of a freshly opened query; all values become NULL.
    void bind(std::vector<BoundField> fields);
    void unbind();
    bool bound() const { return !fields_.empty(); }
    // All values NULL, none assigned.
    void clear();
    // Takes the current row of the query as the values, none counted as assigned.
    void load(const QSqlQuery &query, BackendKind backend);

    // Setting a value converts it by the column's kind (see fieldrules.h) and marks the column assigned.
    // A value that does not fit its column is refused, never wrapped; an invalid date-time is refused.
    void setText(QStringView field, QString value);
    // The text the parts make together. A long text is made straight into the form it is held in, so that
    // a large one is never held in full twice.
    void setJoinedText(QStringView field, std::span<const QStringView> parts);
    void setInteger(QStringView field, qint32 value);
    void setCurrency(QStringView field, Currency value);
    void setDateTime(QStringView field, const QDateTime &value);
    void setNull(QStringView field);

    // Reading gives the value as it will be stored: converted, cut, rounded to the column's scale.
    // A NULL reads as the empty text, 0, 0.0000 or 30 December 1899 00:00.
    QString text(QStringView field) const;
    qint32 integer(QStringView field) const;
    Currency currency(QStringView field) const;
    QDateTime dateTime(QStringView field) const;
    bool isNull(QStringView field) const;

    // The columns given a value since the last clear(), in the order of the listed fields.
    std::vector<int> assignedFields() const;
    const BoundField &field(int index) const { return fields_[std::size_t(index)]; }
    // The value as it is handed to the database: a typed NULL, or the value in the column's scale. A long
    // text goes to SQLite as the Utf8Text it is held in (see AdoConnection::executeReturning).
    QVariant databaseValue(int index, BackendKind backend) const;

    void setDecimalSeparator(QChar separator) { decimalSeparator_ = separator; }

private:
    // A long text that was set is held in UTF-8 (Utf8Text); other texts, and those loaded, as QString.
    using Value = std::variant<std::monostate, qint32, Currency, QString, QDateTime, Utf8Text>;

    int indexOf(QStringView field) const;
    int writableIndexOf(QStringView field) const;
    void assign(int index, Value value);
    // The amount as the decimal column at `index` stores it; throws RvxError when it does not fit.
    Currency fitted(int index, Currency value) const;
    [[noreturn]] void refuseConversion(int index, const char *what) const;

    QString queryName_;
    std::span<const ColumnSpec> listed_;
    // The listed fields' names with their index, in the order of a case-blind comparison: found without
    // making a text for every value set.
    std::vector<std::pair<QString, int>> indexByName_;
    std::vector<BoundField> fields_;
    std::vector<Value> values_;
    std::vector<bool> assigned_;
    QChar decimalSeparator_;
};
