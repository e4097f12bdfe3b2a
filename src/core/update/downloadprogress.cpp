/*
 * Builds the progress texts of the download window from the bytes received, the announced total
 * and the whole seconds elapsed, with sizes formatted by formatFileSize.
 */
#include "core/update/downloadprogress.h"

namespace downloadprogress {

QString transferText(qint64 received, qint64 total, FileSizeUnit unit, const QLocale &locale) {
    // Multiplying before dividing keeps the precision, and the result truncates: 999 of 1000 gives
    // 99%.
    const qint64 percent = total > 0 ? received * 100 / total : 0;
    return formatFileSize(received, unit, locale) + QStringLiteral(" of ") +
           formatFileSize(total, unit, locale) + QStringLiteral(" (%1%)").arg(percent);
}

QString rateText(qint64 received, qint64 wholeSeconds, FileSizeUnit unit, const QLocale &locale) {
    const qint64 perSecond = wholeSeconds > 0 ? received / wholeSeconds : 0;
    return formatFileSize(perSecond, unit, locale) + QStringLiteral("/sec");
}

std::optional<qint64> remainingSeconds(qint64 received, qint64 total, qint64 wholeSeconds) {
    if (received <= 0)
        return std::nullopt;
    // Bytes still to come, times the seconds so far, divided by the bytes so far. For 250 of 1000
    // after 5 s: 750 * 5 / 250 = 15 s.
    return qMax<qint64>(0, (total - received) * wholeSeconds / received);
}

QString clockText(qint64 seconds) {
    // The double modulo keeps negative values inside one day: -1 gives 86399, which reads
    // "23:59:59".
    const qint64 ofDay = ((seconds % 86400) + 86400) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(ofDay / 3600, 2, 10, QLatin1Char('0'))
        .arg(ofDay / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(ofDay % 60, 2, 10, QLatin1Char('0'));
}

} // namespace downloadprogress
