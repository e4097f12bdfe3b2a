#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Windows-1252, the single-byte code page of every file the bridge writes and of every text column.
// Our own table: ICU would turn an unmappable character into 0x1A instead of "?".
namespace ansi {

// Characters that Windows-1252 cannot hold become "?".
QByteArray encode(QStringView text);
QString decode(QByteArrayView bytes);
// Whether encode() keeps the character (false where it would write "?").
bool canEncode(QChar c);

} // namespace ansi
