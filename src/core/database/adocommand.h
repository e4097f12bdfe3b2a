#pragma once

#include <QString>
#include <QVariantList>

class AdoConnection;

// `ADOCommand`: runs one SQL statement and commits it; any result is discarded.
class AdoCommand {
public:
    explicit AdoCommand(AdoConnection &connection)
        : connection_(connection) {}

    void setSql(const QString &sql) { sql_ = sql; }
    const QString &sql() const { return sql_; }

    // Connects when needed. Values are bound to the statement's "?" markers in order, so that a text from
    // outside never becomes part of the statement. Throws RvxError with the database's message.
    void execute(const QVariantList &boundValues = {});

private:
    AdoConnection &connection_;
    QString sql_;
};
