#pragma once

#include <QSqlError>
#include <QVariant>
#include <QVariantList>

#include <optional>

class QSqlQuery;

// Runs a statement that Qt's SQLite driver prepared with its values bound through SQLite's own calls.
// The driver binds a text as UTF-16, which SQLite converts to UTF-8 before it builds the row: for a large
// text that is three copies at once. A Utf8Text is bound as the UTF-8 it is, stored as TEXT with the
// same bytes; every other value is bound as the driver binds it.
namespace sqlitestatement {

struct Outcome {
    std::optional<QSqlError> error; // with SQLite's message and result code, as the driver reports them
    QVariant first;                 // the first value of the first row the statement gave, if any
};

// Binds the values to the "?" markers in order and steps the statement to its end, which commits it
// outside a transaction; the statement is reset afterwards and holds no values.
Outcome run(const QSqlQuery &prepared, const QVariantList &values);

} // namespace sqlitestatement
