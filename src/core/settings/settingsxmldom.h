#pragma once

#include <QString>
#include <QStringView>

#include <pugixml.hpp>

// Small steps on the settings file's document, in Qt's strings. The document keeps its values decoded
// (see settingsxmlreader.h), so what goes in and comes out here are the values themselves.
namespace settingsxml {

// The document's UTF-8 as text, a leading U+FEFF included (QString::fromUtf8 drops it as a byte-order
// mark, so a value that starts with one would lose it at every load).
QString fromUtf8(const char *utf8);

// The first child element of that name, or a null node.
pugi::xml_node childElement(pugi::xml_node parent, QStringView name);
// The first child element of that name, appended at the end of parent when there is none.
pugi::xml_node childElementOrNew(pugi::xml_node parent, QStringView name);

// The element's own text: its text and CDATA children joined, child elements left out.
QString elementText(pugi::xml_node element);
// Replaces everything inside the element by the text (nothing at all for an empty text); its
// attributes stay.
void setElementText(pugi::xml_node element, QStringView text);

} // namespace settingsxml
