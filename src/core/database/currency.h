#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>

// A fixed-point amount with four decimals, the kind the decimal columns take and give. Exact in
// addition, so that two amounts read from the row add up to what a person would compute.
class Currency {
public:
    constexpr Currency() = default;

    static constexpr Currency fromUnits(qint64 tenThousandths) {
        Currency c;
        c.units_ = tenThousandths;
        return c;
    }
    static constexpr Currency fromInteger(qint64 whole) { return fromUnits(whole * 10000); }
    // Rounded half away from zero to four decimals.
    static Currency fromDouble(double value);

    constexpr qint64 units() const { return units_; }
    double toDouble() const { return double(units_) / 10000.0; }
    // Rounded half away from zero to the given number of decimals (0 to 4).
    Currency rounded(int decimals) const;
    // The shortest text that holds the value, with the given decimal separator: "12.5", "-0.0125", "3".
    QString toString(QChar decimalSeparator = QLatin1Char('.')) const;

    friend constexpr Currency operator+(Currency a, Currency b) { return fromUnits(a.units_ + b.units_); }
    friend constexpr bool operator==(Currency, Currency) = default;
    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    qint64 units_ = 0;
};
