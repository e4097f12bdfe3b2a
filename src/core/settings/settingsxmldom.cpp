#include "core/settings/settingsxmldom.h"

namespace settingsxml {
namespace {

bool isText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

pugi::xml_node childElement(pugi::xml_node parent, QStringView name) {
    const QByteArray wanted = name.toUtf8();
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
            text += QString::fromUtf8(child.value());
    }
    return text;
}

void setElementText(pugi::xml_node element, QStringView text) {
    while (pugi::xml_node child = element.first_child())
        element.remove_child(child);
    if (!text.isEmpty())
        element.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
}

} // namespace settingsxml
