#pragma once

#include "core/database/currency.h"

#include <QString>
#include <QStringView>

#include <optional>

// The conversions a value undergoes when it is set into a column of the ride row. Each throws RvxError
// with the message the operator sees when the value does not fit.
namespace fieldrules {

// The text as the single-byte ANSI code page holds it ("?" for a character it lacks), cut to at most
// maxLength characters; a negative maxLength keeps it whole.
QString ansiText(QStringView text, int maxLength = -1);

// Empty text gives no value (NULL). Otherwise a whole 32-bit number, else
// "'<text>' is not a valid integer value for field '<field>'".
std::optional<qint32> integerFromText(const QString &text, const QString &field);

// Empty text gives no value (NULL). Otherwise a number written with the given decimal separator and
// rounded to four decimals, else "'<text>' is not a valid floating point value for field '<field>'".
std::optional<Currency> decimalFromText(const QString &text, const QString &field, QChar decimalSeparator);

// The machine's decimal separator from its regional settings.
QChar systemDecimalSeparator();

} // namespace fieldrules
