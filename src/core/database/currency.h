#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <limits>
#include <optional>

// A fixed-point amount with four decimals, the kind the decimal columns take and give. Exact in
// addition, so that two amounts read from the row add up to what a person would compute. Every value
// lies within ±(2^63 - 1) ten-thousandths, so a negation can never leave the range; whatever could leave
// it (a sum, a rounding, a value from a double) says so instead of wrapping around.
class Currency {
public:
    static constexpr qint64 maxUnits = std::numeric_limits<qint64>::max();

    constexpr Currency() = default;

    // Nothing when the value lies outside the range.
    static constexpr std::optional<Currency> fromUnits(qint64 tenThousandths) {
        if (tenThousandths < -maxUnits)
            return std::nullopt;
        Currency c;
        c.units_ = tenThousandths;
        return c;
    }
    // Every 32-bit whole number fits.
    static constexpr Currency fromInteger(qint32 whole) {
        Currency c;
        c.units_ = qint64(whole) * 10000;
        return c;
    }
    // Rounded half away from zero to four decimals; nothing when it does not fit (or is not a number).
    static std::optional<Currency> fromDouble(double value);

    constexpr qint64 units() const { return units_; }
    double toDouble() const { return double(units_) / 10000.0; }
    // Rounded half away from zero to the given number of decimals (0 to 4); nothing when the rounded
    // value no longer fits.
    std::optional<Currency> rounded(int decimals) const;
    // The shortest text that holds the value, with the given decimal separator: "12.5", "-0.0125", "3".
    QString toString(QChar decimalSeparator = QLatin1Char('.')) const;

    // Nothing when the sum does not fit.
    static std::optional<Currency> sum(Currency a, Currency b);

    friend constexpr bool operator==(Currency, Currency) = default;
    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    qint64 units_ = 0;
};
