#pragma once

#include <QLocale>
#include <QString>

// The unit in which the update windows show sizes.
enum class FileSizeUnit : quint8 { Auto, Bytes, KiloBytes, MegaBytes, GigaBytes };

// A byte count as text: a whole number with its digits grouped by threes with the locale's thousands
// separator, a blank and the unit. Divisions truncate. With Auto the unit follows the size, and a
// boundary belongs to the smaller unit (1024 bytes read "1,024 B"); with a fixed unit a size that is not 0
// never shows as 0.
QString formatFileSize(qint64 size, FileSizeUnit unit, const QLocale &locale = QLocale::system());
