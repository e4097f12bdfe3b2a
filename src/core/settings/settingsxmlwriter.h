#pragma once

#include <QByteArray>

namespace pugi {
class xml_document;
}

// The bytes of the settings file for document: the declaration, then every node with two spaces of
// indentation per level, an element without content as "<name/>", an element holding only text on one
// line; Windows-1252, every line ended by CR LF. Values are escaped; names are written as they stand,
// since they come from the file itself or from names the bridge forms.
QByteArray writeSettingsXml(const pugi::xml_document &document);
