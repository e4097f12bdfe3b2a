#pragma once

#include <QByteArrayView>

namespace pugi {
class xml_document;
}

// Parses the bytes of a settings file into document. The bytes are Windows-1252 whatever the declaration
// says. Every text and attribute value arrives with its entity references decoded once, so the document
// holds the values themselves and the writer escapes them again. Throws RvxError, naming the line, when
// the bytes are not well-formed XML (or nested far deeper than a settings file is); document is then empty.
void readSettingsXml(QByteArrayView bytes, pugi::xml_document &document);
