#pragma once

#include "core/database/currency.h"
#include "core/database/rowbuffer.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class AdoConnection;

// `RIT`: the query that holds the ride row being booked. Opening it with a condition that is never true
// gives the layout of `planning` without rows; the 142 listed columns are checked against it. That layout
// is learned once per connection: opened again with the same text on the same connection, busy since,
// the query starts from it without asking the database. After a pause (the first booking of a scan) it
// asks again, which also finds a link lost meanwhile and connects anew, so that the insert after it does
// not meet the dead link. A row is appended, filled through the typed field operations and posted as one
// INSERT of exactly the columns given a value since the append.
class RideQuery {
public:
    using AfterInsert = std::function<void(RideQuery &)>;

    explicit RideQuery(AdoConnection &connection, QString name = QStringLiteral("RIT"));

    // Runs on every append, before append returns (the new ride defaults). An error in it leaves append.
    void setAfterInsert(AfterInsert handler) { afterInsert_ = std::move(handler); }

    // Setting the text closes the query; the next open runs it.
    void setSql(const QString &sql);
    const QString &sql() const { return sql_; }

    // Connects when needed, runs the text, binds the listed fields and stands on the first row, if any.
    // Throws RvxError; the query then stays closed.
    void open();
    // Drops an unsent new row.
    void close();
    bool isOpen() const { return open_; }
    bool inserting() const { return inserting_; }

    // A new empty row in insert mode; the after-insert handler has run when this returns.
    void append();
    // Sends the new row as one INSERT with bound values and commits it. Throws RvxError with the
    // database's message; the row then stays unsent and the query in insert mode.
    void post();
    // Sends the row posted last once more: the transaction it went in was rolled back.
    void postAgain();
    // The identity the database gave the row just posted, where the insert could report it; none
    // before a post, after a failed one, and where the database cannot tell.
    std::optional<qint32> storedIdentity() const { return storedIdentity_; }

    void setText(QStringView field, QString value) { writable().setText(field, std::move(value)); }
    void setJoinedText(QStringView field, std::span<const QStringView> parts) {
        writable().setJoinedText(field, parts);
    }
    void setInteger(QStringView field, qint32 value) { writable().setInteger(field, value); }
    void setCurrency(QStringView field, Currency value) { writable().setCurrency(field, value); }
    void setDateTime(QStringView field, const QDateTime &value) { writable().setDateTime(field, value); }
    void setNull(QStringView field) { writable().setNull(field); }

    QString text(QStringView field) const { return row_.text(field); }
    qint32 integer(QStringView field) const { return row_.integer(field); }
    Currency currency(QStringView field) const { return row_.currency(field); }
    QDateTime dateTime(QStringView field) const { return row_.dateTime(field); }
    bool isNull(QStringView field) const { return row_.isNull(field); }

    // Decimal texts are read with the machine's decimal separator unless a test sets another.
    void setDecimalSeparator(QChar separator) { row_.setDecimalSeparator(separator); }

    const QString &name() const { return name_; }

    // After how long without a statement the layout is asked for again; tests set 0 to ask every time.
    void setLayoutTrustedFor(std::chrono::milliseconds pause) { layoutTrustedFor_ = pause; }

private:
    RowBuffer &writable();
    QString insertStatement(const std::vector<int> &fields, bool reportIdentity) const;
    // The listed fields bound to the result of the text, from what was learned on this connection
    // when the text can give no row; else the text is run and the row it gives loaded.
    void bindLayout();

    AdoConnection &connection_;
    QString name_;
    QString sql_;
    QString table_;
    RowBuffer row_;
    std::vector<BoundField> layout_; // learned for layoutSql_ on the connection's session layoutSession_
    QString layoutSql_;
    quint64 layoutSession_ = 0;
    std::chrono::milliseconds layoutTrustedFor_{1000};
    std::optional<qint32> storedIdentity_;
    AfterInsert afterInsert_;
    bool open_ = false;
    bool inserting_ = false;
};
