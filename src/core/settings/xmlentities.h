#pragma once

#include <QString>
#include <QStringView>

// The entity rules of the settings file, kept apart from the XML parser so that a value is decoded
// exactly once however the parser was told to treat references.
namespace xmlentities {

// Replaces "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and character references ("&#65;", "&#x41;",
// "&#X41;") by their characters, in one pass: "&amp;amp;" gives "&amp;". Any other "&" is kept as it
// stands, and so is a reference to a character XML cannot carry (NUL, beyond U+10FFFF).
QString decodeOnce(QStringView text);

// Where an escaped text goes. A reader turns a CR in text into LF, and a tab, CR or LF in an attribute
// into a blank; written as references there, they read back as themselves.
enum class Context { Text, Attribute };

// The markup characters & < > " ' become the five named references. Every character from U+20AC up,
// and every other character the ANSI code page cannot hold, becomes a reference "&#x20AC;" (upper-case
// hexadecimal, at least two digits), so that no character the operator typed is lost on the way to a
// single-byte file. A lone surrogate, which has no code of its own, becomes "?".
// CR, and in an attribute also tab and LF, become references too.
QString escape(QStringView text, Context context);

} // namespace xmlentities
