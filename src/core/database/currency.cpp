#include "core/database/currency.h"

#include <cmath>

Currency Currency::fromDouble(double value) {
    return fromUnits(qint64(std::llround(value * 10000.0)));
}

Currency Currency::rounded(int decimals) const {
    qint64 step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    const qint64 half = step / 2;
    const qint64 magnitude = units_ < 0 ? -units_ : units_;
    const qint64 roundedMagnitude = (magnitude + half) / step * step;
    return fromUnits(units_ < 0 ? -roundedMagnitude : roundedMagnitude);
}

QString Currency::toString(QChar decimalSeparator) const {
    const quint64 magnitude = units_ < 0 ? quint64(0) - quint64(units_) : quint64(units_);
    QString text = QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += decimalSeparator + fraction;
    return units_ < 0 ? QLatin1Char('-') + text : text;
}
