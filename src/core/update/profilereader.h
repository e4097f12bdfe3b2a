#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// One value of a text in the layout of a Windows initialization file, by the rules of the Windows
// profile reader: section and key names match without regard to case, blanks around names and values
// are dropped, a value in a pair of double or single quotes loses them, the first matching section and
// key count, and a value is cut to 2047 characters. A missing section or key reads as empty.
QString profileString(QStringView text, QStringView section, QStringView key);
