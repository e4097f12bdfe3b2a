#pragma once

#include <QByteArray>
#include <QString>

// The text of an inbox file as the poller works on it.
namespace orderfiletext {

// Decodes by byte-order mark: FF FE UTF-16LE, FE FF UTF-16BE, EF BB BF UTF-8, else Windows-1252,
// whatever the XML declaration says. The mark is not part of the text.
QString decode(const QByteArray &bytes);

// CR, LF and CR LF each end a line; every line, the last included, comes out followed by CR LF.
QString uniformLineBreaks(QString text);

} // namespace orderfiletext
