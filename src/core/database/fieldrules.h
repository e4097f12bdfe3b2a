#pragma once

#include "core/database/currency.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

// The conversions a value undergoes when it is set into a column of the ride row. Each throws RvxError
// with the message the operator sees when the value does not fit.
namespace fieldrules {

// The text as the single-byte ANSI code page holds it ("?" for a character it lacks), cut to at most
// maxLength characters; a negative maxLength keeps it whole. A text the code page holds whole is given
// back as it is, without a copy.
QString ansiText(QString text, int maxLength = -1);
// The text the parts make together, whole, as ansiText keeps it, in UTF-8: a long text made once, in the
// form it is stored in, without a UTF-16 copy of the whole.
QByteArray ansiUtf8Text(std::span<const QStringView> parts);

// Empty text gives no value (NULL). Otherwise a whole 32-bit number, else
// "'<text>' is not a valid integer value for field '<field>'".
std::optional<qint32> integerFromText(const QString &text, const QString &field);

// Empty text gives no value (NULL). Otherwise a number written with the given decimal separator and
// rounded to four decimals, else "'<text>' is not a valid floating point value for field '<field>'"; a
// number too large for an amount is refused as out of range (see refuseOutOfRange).
std::optional<Currency> decimalFromText(const QString &text, const QString &field, QChar decimalSeparator);

// Throws "Waarde '<value>' valt buiten het bereik van veld '<field>'".
[[noreturn]] void refuseOutOfRange(const QString &value, const QString &field);

// The amount rounded to the scale (0 to 4) of a decimal column, as it will be stored; refused as out of
// range when its whole part has more digits than the column holds before the point, or more than survive
// the way to the database exactly (fifteen significant digits in all).
Currency decimalForColumn(Currency value, const QString &field, int columnWholeDigits, int scale);

// The amount rounded half away from zero to a whole number; refused as out of range beyond 32 bits.
qint32 integerFromCurrency(Currency value, const QString &field);

// The machine's decimal separator from its regional settings.
QChar systemDecimalSeparator();

} // namespace fieldrules
