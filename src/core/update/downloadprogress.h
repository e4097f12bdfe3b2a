#pragma once

#include "core/update/filesize.h"

#include <optional>

// The texts the download window keeps current while a build arrives.
namespace downloadprogress {

// "976 KB of 1,000 KB (97%)": bytes received of the total, with the percentage in whole numbers. The
// percentage is not capped, so a server that sends more than it announced shows above 100%. A total of
// 0 or less shows 0%.
QString transferText(qint64 received, qint64 total, FileSizeUnit unit,
                     const QLocale &locale = QLocale::system());

// "976 KB/sec": the bytes received per whole second since the start; 0 before the first second.
QString rateText(qint64 received, qint64 wholeSeconds, FileSizeUnit unit,
                 const QLocale &locale = QLocale::system());

// The seconds still to go at the rate so far, in whole seconds; nothing before the first byte. Never
// below 0, also when more arrived than was announced.
std::optional<qint64> remainingSeconds(qint64 received, qint64 total, qint64 wholeSeconds);

// A number of seconds as a time of day, "hh:nn:ss" (wrapping after 24 hours).
QString clockText(qint64 seconds);

} // namespace downloadprogress
