#pragma once

#include "core/database/backendplan.h"
#include "core/database/planninglayout.h"

#include <QString>

#include <span>
#include <vector>

class QSqlQuery;

// A column of a query's result as the database describes it.
struct ResultColumn {
    enum class Class { Integer, Decimal, Text, DateTime, Other };

    Class type = Class::Other;
    int length = -1;  // characters of a text column; -1 when unbounded or unknown
    int scale = -1;   // digits after the point of a decimal column; -1 when unknown
    QString typeName; // the database's name for the type
};

// A listed column tied to the result column of the same name.
struct BoundField {
    const ColumnSpec *spec = nullptr;
    int resultIndex = -1;
    int textLimit = -1;  // characters a text value is cut to; -1 keeps it whole
    int storedScale = 4; // decimals a value keeps when the row is stored
};

// Binds every listed column by name (case-insensitive) to the result of an executed query, from what the
// driver already holds: no extra statement. Result columns that are not listed are ignored.
// Throws RvxError "<query>: Field '<name>' not found" or
// "<query>: Type mismatch for field '<name>', expecting: <listed type> actual: <database type>".
std::vector<BoundField> bindFields(std::span<const ColumnSpec> listed, const QSqlQuery &query,
                                   BackendKind backend, const QString &queryName);
