/*
 * Turns the document into text and encodes it in the single-byte code page. write emits one
 * declaration first, then every other top-level node in order. writeNode and writeElement recurse,
 * passing a depth that sets the two-space indent. Each line ends in CR LF, and every text and
 * attribute value is escaped again here because the reader stored it decoded.
 */
#include "core/settings/settingsxmlwriter.h"

#include "core/platform/ansicodepage.h"
#include "core/settings/settingsxmldom.h"
#include "core/settings/xmlentities.h"

namespace {

class SettingsXmlWriter {
public:
    QString write(const pugi::xml_document &document) {
        pugi::xml_node declaration;
        // Only the first declaration is used; the second loop skips every declaration, so any
        // later ones are dropped.
        for (pugi::xml_node node : document.children()) {
            if (node.type() == pugi::node_declaration && !declaration)
                declaration = node;
        }
        writeDeclaration(declaration);
        for (pugi::xml_node node : document.children()) {
            if (node.type() != pugi::node_declaration)
                writeNode(node, 0);
        }
        return out_;
    }

private:
    // The file is always written in the single-byte code page, whatever the read file declared; any
    // other item of the declaration is kept.
    void writeDeclaration(pugi::xml_node declaration) {
        // With no declaration in the document, the loop below finds no attributes and only version
        // and encoding are written; an item such as standalone="yes" is kept.
        out_ += u"<?xml version=\"1.0\" encoding=\"iso-8859-1\"";
        for (pugi::xml_attribute attribute : declaration.attributes()) {
            const QString name = text(attribute.name());
            if (name != u"version" && name != u"encoding")
                writeAttribute(attribute);
        }
        out_ += u"?>";
        endLine();
    }

    void writeNode(pugi::xml_node node, int depth) {
        switch (node.type()) {
        case pugi::node_element:
            writeElement(node, depth);
            break;
        case pugi::node_comment:
            indent(depth);
            out_ += u"<!--" + withCrLf(text(node.value())) + u"-->";
            endLine();
            break;
        case pugi::node_pi:
            indent(depth);
            out_ += u"<?" + text(node.name());
            // A processing instruction's value follows after one space, and only when it is not
            // empty.
            if (*node.value())
                out_ += u' ' + text(node.value());
            out_ += u"?>";
            endLine();
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata: {
            // Text beside child elements goes on its own line without the blanks around it, which are
            // the layout's; kept, they would grow by a line break and an indentation at every run.
            const QString content = text(node.value()).trimmed();
            if (!content.isEmpty()) {
                indent(depth);
                out_ += withCrLf(xmlentities::escape(content, xmlentities::Context::Text));
                endLine();
            }
            break;
        }
        // Node types not listed here, a DOCTYPE among them, are not written.
        default:
            break;
        }
    }

    void writeElement(pugi::xml_node element, int depth) {
        indent(depth);
        out_ += u'<' + text(element.name());
        for (pugi::xml_attribute attribute : element.attributes())
            writeAttribute(attribute);
        // An element with any child other than text is written as a block, and its text children
        // go through writeNode trimmed. Otherwise its text stays on the same line, untouched.
        if (hasNodeChildren(element)) {
            out_ += u'>';
            endLine();
            for (pugi::xml_node child : element.children())
                writeNode(child, depth + 1);
            indent(depth);
        } else {
            const QString content = settingsxml::elementText(element);
            // An empty value becomes a self-closing tag such as "<Name/>", which reads back as
            // empty text.
            if (content.isEmpty()) {
                out_ += u"/>";
                endLine();
                return;
            }
            // Inline text is not trimmed, so a value of one space keeps its space.
            out_ += u'>' + withCrLf(xmlentities::escape(content, xmlentities::Context::Text));
        }
        out_ += u"</" + text(element.name()) + u'>';
        endLine();
    }

    void writeAttribute(pugi::xml_attribute attribute) {
        out_ += u' ' + text(attribute.name()) + u"=\"" +
                xmlentities::escape(text(attribute.value()), xmlentities::Context::Attribute) + u'"';
    }

    static bool hasNodeChildren(pugi::xml_node element) {
        for (pugi::xml_node child : element.children()) {
            if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
                return true;
        }
        return false;
    }

    static QString text(const char *utf8) { return settingsxml::fromUtf8(utf8); }

    // The parser hands line breaks inside a text over as LF; the file ends every line with CR LF.
    static QString withCrLf(QString content) { return content.replace(u'\n', QStringLiteral("\r\n")); }

    // Two spaces per level: depth 2 gives four spaces.
    void indent(int depth) { out_ += QString(2 * depth, u' '); }
    void endLine() { out_ += u"\r\n"; }

    QString out_;
};

} // namespace

QByteArray writeSettingsXml(const pugi::xml_document &document) {
    return ansi::encode(SettingsXmlWriter().write(document));
}
