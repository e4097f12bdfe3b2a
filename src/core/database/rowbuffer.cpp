/*
 * Holds the values of one row for the listed columns. Each value is a variant: null, a 32-bit
 * number, an amount, a text, UTF-8 bytes or a moment. Each field also has a flag telling whether
 * it was set since the last clear. bind takes the fields found in a result and resets every value,
 * and load fills the values from a query's current row. The setters find a field by name, refuse
 * read-only ones and convert the value by column kind through fieldrules. The getters convert
 * back, and databaseValue gives what an insert binds for the backend.
 */
#include "core/database/rowbuffer.h"

#include "core/database/fieldrules.h"
#include "core/platform/dayzero.h"
#include "core/platform/rvxerror.h"

#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace {

// Used both to write moments for SQLite and to show a held moment as text, so a moment written
// this way parses with the first format below.
const QString sqliteDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QDateTime sqliteDateTime(const QString &text) {
    // Formats are tried in order and the first valid parse wins. A text with seconds but no
    // milliseconds fails the first format and matches the second. A bare day parses last, at
    // midnight. Anything else gives an invalid moment.
    for (const auto format :
         {QLatin1StringView("yyyy-MM-dd HH:mm:ss.zzz"), QLatin1StringView("yyyy-MM-dd HH:mm:ss"),
          QLatin1StringView("yyyy-MM-ddTHH:mm:ss.zzz"), QLatin1StringView("yyyy-MM-ddTHH:mm:ss"),
          QLatin1StringView("yyyy-MM-dd")}) {
        const QDateTime value = QDateTime::fromString(text, format);
        if (value.isValid())
            return value;
    }
    return {};
}

// An empty text that stays a text: Qt binds a null QString as NULL.
QString storedText(const QString &text) {
    return text.isNull() ? QString(QLatin1StringView("")) : text;
}

// A single text passed as a one-part span, so it takes the same code page rule and UTF-8 form as a
// joined long text.
Utf8Text longText(QStringView text) {
    return {fieldrules::ansiUtf8Text({&text, 1})};
}

// The text a value holds, in whichever form it is held.
template <typename Value> std::optional<QString> heldText(const Value &value) {
    // Yields nothing for numbers, amounts, moments and null, so callers go on to test those kinds
    // themselves.
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    if (const auto *utf8 = std::get_if<Utf8Text>(&value))
        return QString::fromUtf8(utf8->bytes);
    return std::nullopt;
}

} // namespace

RowBuffer::RowBuffer(QString queryName, std::span<const ColumnSpec> listed)
    : queryName_(std::move(queryName))
    , listed_(listed)
    , decimalSeparator_(fieldrules::systemDecimalSeparator()) {
    // The name index is built once from the listed columns and sorted case-insensitively, so
    // indexOf can binary-search it with the same comparison.
    for (std::size_t i = 0; i < listed_.size(); ++i)
        indexByName_.emplace_back(listed_[i].columnName(), int(i));
    std::sort(indexByName_.begin(), indexByName_.end(), [](const auto &a, const auto &b) {
        return QStringView(a.first).compare(b.first, Qt::CaseInsensitive) < 0;
    });
}

// Values and flags are resized to the new fields, all null and none assigned.
void RowBuffer::bind(std::vector<BoundField> fields) {
    fields_ = std::move(fields);
    clear();
}

void RowBuffer::unbind() {
    fields_.clear();
    values_.clear();
    assigned_.clear();
}

// Only fields whose flag is set later appear in assignedFields, so a clear leaves an insert naming
// no column.
void RowBuffer::clear() {
    values_.assign(fields_.size(), Value());
    assigned_.assign(fields_.size(), false);
}

void RowBuffer::load(const QSqlQuery &query, BackendKind backend) {
    clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // A NULL from the database is skipped, leaving the null that clear put there.
        const QVariant raw = query.value(fields_[i].resultIndex);
        if (raw.isNull())
            continue;
        switch (fields_[i].spec->kind) {
        case FieldKind::Identity:
        case FieldKind::Integer:
            values_[i] = qint32(raw.toLongLong());
            break;
        case FieldKind::Decimal:
            // An amount that does not fit a Currency throws through refuseOutOfRange, with the raw
            // text as the value shown.
            if (const auto amount = Currency::fromDouble(raw.toDouble()))
                values_[i] = *amount;
            else
                fieldrules::refuseOutOfRange(raw.toString(), fields_[i].spec->columnName());
            break;
        case FieldKind::Text:
        case FieldKind::LongText:
            values_[i] = raw.toString(); // as the database holds it: the code page rule is for values set
            break;
        case FieldKind::DateTime:
            // SQLite gives moments back as text, parsed through the formats above; other backends
            // give a QDateTime directly.
            values_[i] = backend == BackendKind::Sqlite ? sqliteDateTime(raw.toString()) : raw.toDateTime();
            break;
        }
    }
}

int RowBuffer::indexOf(QStringView field) const {
    // An unbound buffer, as after unbind, is taken for a closed query, and every read or write by
    // name fails here.
    if (fields_.empty())
        throw RvxError(queryName_ + QStringLiteral(": Cannot perform this operation on a closed dataset"));
    const auto found =
        std::lower_bound(indexByName_.cbegin(), indexByName_.cend(), field,
                         [](const std::pair<QString, int> &entry, QStringView name) {
                             return QStringView(entry.first).compare(name, Qt::CaseInsensitive) < 0;
                         });
    // lower_bound only finds the first entry not below the name, so an exact case-insensitive
    // match is still checked. The index returned is the column's place in the listed columns, and
    // it is used as is into fields_ and values_.
    if (found == indexByName_.cend() || QStringView(found->first).compare(field, Qt::CaseInsensitive) != 0)
        throw RvxError(QStringLiteral("%1: Field '%2' not found").arg(queryName_, field.toString()));
    return found->second;
}

int RowBuffer::writableIndexOf(QStringView field) const {
    const int index = indexOf(field);
    if (listed_[std::size_t(index)].readOnly)
        throw RvxError(QStringLiteral("%1: Field '%2' cannot be modified").arg(queryName_, field.toString()));
    return index;
}

void RowBuffer::assign(int index, Value value) {
    values_[std::size_t(index)] = std::move(value);
    assigned_[std::size_t(index)] = true;
}

Currency RowBuffer::fitted(int index, Currency value) const {
    const ColumnSpec &spec = listed_[std::size_t(index)];
    // The whole digits are the column size minus its scale. For example, decimal(18,2) allows 16
    // before the point. The scale applied is the bound field's storedScale, not the listed scale.
    return fieldrules::decimalForColumn(value, spec.columnName(), spec.size - spec.scale,
                                        fields_[std::size_t(index)].storedScale);
}

void RowBuffer::refuseConversion(int index, const char *what) const {
    const ColumnSpec &spec = listed_[std::size_t(index)];
    throw RvxError(QStringLiteral("%1: veld '%2' (%3) kan niet als %4 worden gebruikt")
                       .arg(queryName_, spec.columnName(), spec.typeName(), QLatin1StringView(what)));
}

void RowBuffer::setText(QStringView field, QString value) {
    const int index = writableIndexOf(field);
    const BoundField &bound = fields_[std::size_t(index)];
    switch (bound.spec->kind) {
    case FieldKind::Text:
        // The text is put in the code page and cut to the bound limit. storedText then keeps an
        // empty result a text, so the insert binds an empty string, not NULL.
        return assign(index, storedText(fieldrules::ansiText(std::move(value), bound.textLimit)));
    case FieldKind::LongText:
        // A long text is held as UTF-8 bytes, the form it is sent in.
        return assign(index, longText(value));
    case FieldKind::Identity:
    case FieldKind::Integer:
        // An empty text gives no number. The field is still assigned as null, so the insert names
        // it with NULL; a text that is not a number throws instead.
        if (const auto number = fieldrules::integerFromText(value, bound.spec->columnName()))
            return assign(index, *number);
        return assign(index, Value());
    case FieldKind::Decimal:
        if (const auto amount =
                fieldrules::decimalFromText(value, bound.spec->columnName(), decimalSeparator_))
            return assign(index, fitted(index, *amount));
        return assign(index, Value());
    case FieldKind::DateTime:
        refuseConversion(index, "tekst");
    }
}

void RowBuffer::setJoinedText(QStringView field, std::span<const QStringView> parts) {
    const int index = writableIndexOf(field);
    // A long text is made straight into UTF-8 from the parts, without a whole UTF-16 copy. Other
    // kinds join the parts and go through setText, so its limits and conversions apply.
    if (fields_[std::size_t(index)].spec->kind == FieldKind::LongText)
        return assign(index, Utf8Text{fieldrules::ansiUtf8Text(parts)});
    QString joined;
    for (QStringView part : parts)
        joined += part;
    setText(field, std::move(joined));
}

void RowBuffer::setInteger(QStringView field, qint32 value) {
    const int index = writableIndexOf(field);
    switch (listed_[std::size_t(index)].kind) {
    case FieldKind::Identity:
    case FieldKind::Integer:
        return assign(index, value);
    case FieldKind::Decimal:
        // An integer put into a decimal column is fitted to that column's digits and scale like
        // any amount.
        return assign(index, fitted(index, Currency::fromInteger(value)));
    case FieldKind::Text:
    case FieldKind::LongText:
        return setText(field, QString::number(value));
    case FieldKind::DateTime:
        refuseConversion(index, "geheel getal");
    }
}

void RowBuffer::setCurrency(QStringView field, Currency value) {
    const int index = writableIndexOf(field);
    switch (listed_[std::size_t(index)].kind) {
    case FieldKind::Decimal:
        return assign(index, fitted(index, value));
    case FieldKind::Identity:
    case FieldKind::Integer:
        // Rounds half away from zero, so 2.5 stores 3 and -2.5 stores -3. An amount beyond 32 bits
        // is refused.
        return assign(index,
                      fieldrules::integerFromCurrency(value, listed_[std::size_t(index)].columnName()));
    case FieldKind::Text:
    case FieldKind::LongText:
        // The amount is written with the buffer's decimal separator and then passes setText, so a
        // text column's length limit cuts it.
        return setText(field, value.toString(decimalSeparator_));
    case FieldKind::DateTime:
        refuseConversion(index, "bedrag");
    }
}

void RowBuffer::setDateTime(QStringView field, const QDateTime &value) {
    const int index = writableIndexOf(field);
    if (listed_[std::size_t(index)].kind != FieldKind::DateTime)
        refuseConversion(index, "datum-tijd");
    // An invalid moment is a fault upstream; storing it as day zero would book the ride in 1899 unseen.
    if (!value.isValid())
        throw RvxError(QStringLiteral("%1: ongeldige datum-tijd voor veld '%2'")
                           .arg(queryName_, listed_[std::size_t(index)].columnName()));
    assign(index, value);
}

void RowBuffer::setNull(QStringView field) {
    // Unlike a field never set, a field set to null is flagged, so the insert names the column
    // with NULL instead of leaving it to the database's default.
    assign(writableIndexOf(field), Value());
}

QString RowBuffer::text(QStringView field) const {
    const Value &value = values_[std::size_t(indexOf(field))];
    // Numbers, amounts and moments are formatted. A null field gives a null QString.
    if (const auto *number = std::get_if<qint32>(&value))
        return QString::number(*number);
    if (const auto *amount = std::get_if<Currency>(&value))
        return amount->toString(decimalSeparator_);
    if (const auto *moment = std::get_if<QDateTime>(&value))
        return moment->toString(sqliteDateTimeFormat);
    return heldText(value).value_or(QString());
}

qint32 RowBuffer::integer(QStringView field) const {
    const int index = indexOf(field);
    const Value &value = values_[std::size_t(index)];
    if (const auto *number = std::get_if<qint32>(&value))
        return *number;
    if (const auto *amount = std::get_if<Currency>(&value))
        return fieldrules::integerFromCurrency(*amount, listed_[std::size_t(index)].columnName());
    // An empty text reads as 0 and a text that is not a number throws. A null field also reads as
    // 0.
    if (const auto text = heldText(value))
        return fieldrules::integerFromText(*text, listed_[std::size_t(index)].columnName()).value_or(0);
    if (std::holds_alternative<QDateTime>(value))
        refuseConversion(index, "geheel getal");
    return 0;
}

Currency RowBuffer::currency(QStringView field) const {
    const int index = indexOf(field);
    const Value &value = values_[std::size_t(index)];
    if (const auto *number = std::get_if<qint32>(&value))
        return Currency::fromInteger(*number);
    if (const auto *amount = std::get_if<Currency>(&value))
        return *amount;
    // As for integer: an empty text or a null field gives a zero amount, and a text that is not a
    // number throws.
    if (const auto text = heldText(value))
        return fieldrules::decimalFromText(*text, listed_[std::size_t(index)].columnName(), decimalSeparator_)
            .value_or(Currency());
    if (std::holds_alternative<QDateTime>(value))
        refuseConversion(index, "bedrag");
    return {};
}

QDateTime RowBuffer::dateTime(QStringView field) const {
    const int index = indexOf(field);
    const Value &value = values_[std::size_t(index)];
    if (const auto *moment = std::get_if<QDateTime>(&value))
        return *moment;
    // A null field reads as day zero; any value of another kind is refused.
    if (!std::holds_alternative<std::monostate>(value))
        refuseConversion(index, "datum-tijd");
    return dayZero();
}

bool RowBuffer::isNull(QStringView field) const {
    return std::holds_alternative<std::monostate>(values_[std::size_t(indexOf(field))]);
}

// Indexes ascend in field order, which gives the column order of the insert and of its bound
// values.
std::vector<int> RowBuffer::assignedFields() const {
    std::vector<int> indexes;
    for (std::size_t i = 0; i < assigned_.size(); ++i) {
        if (assigned_[i])
            indexes.push_back(int(i));
    }
    return indexes;
}

QVariant RowBuffer::databaseValue(int index, BackendKind backend) const {
    const BoundField &bound = fields_[std::size_t(index)];
    const Value &value = values_[std::size_t(index)];
    switch (bound.spec->kind) {
    case FieldKind::Identity:
    case FieldKind::Integer:
        if (const auto *number = std::get_if<qint32>(&value))
            return *number;
        // A null typed as the column's kind, so the driver binds a NULL of that type.
        return QVariant(QMetaType::fromType<int>());
    case FieldKind::Decimal:
        if (const auto *amount = std::get_if<Currency>(&value))
            return amount->toDouble(); // rounded to the column's scale when it was set
        return QVariant(QMetaType::fromType<double>());
    case FieldKind::Text:
    case FieldKind::LongText:
        if (const auto *utf8 = std::get_if<Utf8Text>(&value)) {
            // SQLite receives the UTF-8 bytes as they are held. Other backends get them decoded,
            // and storedText keeps an empty text from binding as NULL.
            if (backend == BackendKind::Sqlite)
                return QVariant::fromValue(*utf8);
            return storedText(QString::fromUtf8(utf8->bytes));
        }
        if (const auto *text = std::get_if<QString>(&value))
            return *text;
        return QVariant(QMetaType::fromType<QString>());
    case FieldKind::DateTime:
        if (const auto *moment = std::get_if<QDateTime>(&value)) {
            if (backend == BackendKind::Sqlite)
                return moment->toString(sqliteDateTimeFormat);
            return *moment;
        }
        return QVariant(QMetaType::fromType<QDateTime>());
    }
    return {};
}
