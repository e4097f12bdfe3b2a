#pragma once

#include <QByteArrayView>
#include <QString>

// The text of a file someone else wrote: by its byte-order mark (FF FE UTF-16LE, FE FF UTF-16BE,
// EF BB BF UTF-8), else in the Windows-1252 code page, whatever the file itself declares. The mark is not
// part of the text. A lone half of a UTF-16 surrogate pair becomes U+FFFD.
QString decodeText(QByteArrayView bytes);
