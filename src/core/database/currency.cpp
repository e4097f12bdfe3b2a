/*
 * Implements the Currency operations that could leave the range of ten-thousandths. Each works on
 * the magnitude in unsigned arithmetic or checks for overflow, and returns nothing rather than a
 * wrapped value.
 */
#include "core/database/currency.h"

#include <cmath>

namespace {

quint64 magnitudeOf(qint64 units) {
    // Negating in unsigned arithmetic gives the magnitude even for the lowest qint64, whose signed
    // negation would overflow.
    return units < 0 ? quint64(0) - quint64(units) : quint64(units);
}

} // namespace

std::optional<Currency> Currency::fromDouble(double value) {
    const double units = std::round(value * 10000.0);
    // 2^63 is the first double beyond the range; anything from there on (and NaN) cannot be converted.
    constexpr double limit = 9223372036854775808.0;
    if (!(units > -limit && units < limit))
        return std::nullopt;
    return fromUnits(qint64(units));
}

std::optional<Currency> Currency::rounded(int decimals) const {
    quint64 step = 1;
    // Example: decimals 2 gives step 100, so 12.3456 (123456 units) becomes (123456 + 50) / 100 *
    // 100 = 123500, that is 12.35.
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    // In unsigned arithmetic the magnitude plus half a step cannot overflow: it stays below 2^64.
    const quint64 roundedMagnitude = (magnitudeOf(units_) + step / 2) / step * step;
    if (roundedMagnitude > quint64(maxUnits))
        return std::nullopt;
    const qint64 signedMagnitude = qint64(roundedMagnitude);
    return fromUnits(units_ < 0 ? -signedMagnitude : signedMagnitude);
}

QString Currency::toString(QChar decimalSeparator) const {
    const quint64 magnitude = magnitudeOf(units_);
    QString text = QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += decimalSeparator + fraction;
    return units_ < 0 ? QLatin1Char('-') + text : text;
}

std::optional<Currency> Currency::sum(Currency a, Currency b) {
    qint64 total = 0;
    if (__builtin_add_overflow(a.units_, b.units_, &total))
        return std::nullopt;
    return fromUnits(total);
}
