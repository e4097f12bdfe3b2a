/*
 * Thin helpers that move text between pugixml's UTF-8 nodes and Qt strings: finding a child
 * element by name, reading an element's text by joining its text and CDATA children, and replacing
 * its content with one text node.
 */
#include "core/settings/settingsxmldom.h"

#include <QStringDecoder>

namespace settingsxml {
namespace {

bool isText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

QString fromUtf8(const char *utf8) {
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8));
}

pugi::xml_node childElement(pugi::xml_node parent, QStringView name) {
    const QByteArray wanted = name.toUtf8();
    // Names are compared as UTF-8 bytes, so the match is exact and case-sensitive.
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && wanted == child.name())
            return child;
    }
    return {};
}

pugi::xml_node childElementOrNew(pugi::xml_node parent, QStringView name) {
    if (pugi::xml_node existing = childElement(parent, name))
        return existing;
    return parent.append_child(name.toUtf8().constData());
}

QString elementText(pugi::xml_node element) {
    QString text;
    for (pugi::xml_node child : element.children()) {
        if (isText(child))
            text += fromUtf8(child.value());
    }
    return text;
}

void setElementText(pugi::xml_node element, QStringView text) {
    // Removes every child, including elements and comments, not just text.
    while (pugi::xml_node child = element.first_child())
        element.remove_child(child);
    if (!text.isEmpty())
        element.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
}

} // namespace settingsxml
