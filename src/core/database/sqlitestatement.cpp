/*
 * Runs a statement that Qt's SQLite driver prepared by calling SQLite directly on it. run takes
 * the sqlite3_stmt out of the QSqlQuery and resets it; bindAndStep checks the marker count and
 * binds each value through bind; stepToTheEnd steps until SQLITE_DONE and keeps the first column
 * of the first row. Texts and bytes are bound with SQLITE_STATIC, so the caller's values must stay
 * alive until run returns, and run clears the bindings before it does. Failures come back in the
 * Outcome, not as exceptions.
 */
#include "core/database/sqlitestatement.h"

#include "core/database/utf8text.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

namespace sqlitestatement {
namespace {

// The message is read from the statement's connection, so this must be called right after the
// failing call, before another call on that connection replaces it.
QSqlError errorOf(sqlite3_stmt *statement, const char *what, int code) {
    sqlite3 *database = sqlite3_db_handle(statement);
    return QSqlError(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(database)),
                     QSqlError::StatementError, QString::number(code));
}

// What the driver binds as NULL: no value, and a text, bytes or moment that is null itself.
bool isNullValue(const QVariant &value) {
    if (value.isNull())
        return true;
    // A variant that holds a null QString or QByteArray is also checked on the held object, so it
    // binds as NULL like the driver would bind it.
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isNull();
    default:
        return false;
    }
}

// The values live in the caller's list until the statement is reset, so texts and bytes are bound
// where they are, without a copy.
int bind(sqlite3_stmt *statement, int marker, const QVariant &value) {
    if (isNullValue(value))
        return sqlite3_bind_null(statement, marker);
    // Utf8Text is tested before the switch because a user-registered metatype has no fixed type id
    // to switch on.
    if (value.metaType() == QMetaType::fromType<Utf8Text>()) {
        const QByteArray &bytes = static_cast<const Utf8Text *>(value.constData())->bytes;
        return sqlite3_bind_text64(statement, marker, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_STATIC, SQLITE_UTF8);
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, marker, value.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        // UInt goes through int64, so 3000000000 is stored positive instead of wrapping as a
        // 32-bit int.
        return sqlite3_bind_int64(statement, marker, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, marker, value.toDouble());
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(value.constData());
        // The length is in bytes, two per UTF-16 unit: a 5-character text passes 10.
        return sqlite3_bind_text16(statement, marker, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
    }
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, marker, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    default:
        return SQLITE_MISMATCH; // a value the ride row never holds: refused, not stored as something else
    }
}

QVariant columnValue(sqlite3_stmt *statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        // The length comes from sqlite3_column_bytes called after sqlite3_column_text, so it
        // counts the UTF-8 bytes and keeps a text with an embedded NUL whole.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return {};
    }
}

Outcome stepToTheEnd(sqlite3_stmt *statement) {
    Outcome outcome;
    bool first = true;
    for (;;) {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_DONE)
            return outcome;
        if (result != SQLITE_ROW) {
            // A failure after some rows leaves first set beside the error.
            outcome.error = errorOf(statement, "Unable to fetch row", result);
            return outcome;
        }
        // Rows after the first are stepped past, not read, so a statement that yields several rows
        // still runs to its end.
        if (first && sqlite3_column_count(statement) > 0)
            outcome.first = columnValue(statement, 0);
        first = false;
    }
}

Outcome bindAndStep(sqlite3_stmt *statement, const QVariantList &values) {
    // Two markers with three values are refused here, before anything is bound.
    if (sqlite3_bind_parameter_count(statement) != values.size())
        return {QSqlError(QStringLiteral("Parameter count mismatch"), QString(), QSqlError::StatementError),
                {}};
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Markers are numbered from 1, so value i goes to marker i + 1.
        if (const int result = bind(statement, int(i + 1), values.at(i)); result != SQLITE_OK)
            return {errorOf(statement, "Unable to bind parameters", result), {}};
    }
    return stepToTheEnd(statement);
}

} // namespace

Outcome run(const QSqlQuery &prepared, const QVariantList &values) {
    const QVariant handle = prepared.result() ? prepared.result()->handle() : QVariant();
    // The type name is checked before the cast so that a handle from another driver is never read
    // as a sqlite3_stmt pointer.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return {QSqlError(QStringLiteral("No SQLite statement"), QString(), QSqlError::StatementError), {}};
    sqlite3_stmt *statement = *static_cast<sqlite3_stmt *const *>(handle.constData());
    if (!statement)
        return {QSqlError(QStringLiteral("No SQLite statement"), QString(), QSqlError::StatementError), {}};
    sqlite3_reset(statement); // the driver may have left it on a row
    const Outcome outcome = bindAndStep(statement, values);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement); // nothing points into the caller's values once they are gone
    return outcome;
}

} // namespace sqlitestatement
