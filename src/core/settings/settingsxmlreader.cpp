#include "core/settings/settingsxmlreader.h"

#include "core/platform/ansicodepage.h"
#include "core/platform/rvxerror.h"
#include "core/settings/settingsxmldom.h"
#include "core/settings/xmlentities.h"

#include <pugixml.hpp>

namespace {

// The parser leaves references alone (decodeOnce does that, by the file's own rules) and keeps the
// declaration, comments and processing instructions so that they are written back. Whitespace that
// only indents is dropped; an element holding nothing but blanks keeps them, so a setting of one space
// survives.
constexpr unsigned parseOptions = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_declaration |
                                  pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata_single;

QByteArray decodedUtf8(const char *value) {
    return xmlentities::decodeOnce(settingsxml::fromUtf8(value)).toUtf8();
}

// A settings file is three levels deep. The limit keeps the writer, which recurses, off the end of the
// stack on a hostile file; the walk itself is iterative.
constexpr int deepestNesting = 64;

class ValueDecoder : public pugi::xml_tree_walker {
public:
    bool tooDeep = false;

    bool for_each(pugi::xml_node &node) override {
        if (depth() >= deepestNesting) {
            tooDeep = true;
            return false;
        }
        for (pugi::xml_attribute attribute : node.attributes())
            attribute.set_value(decodedUtf8(attribute.value()).constData());
        if (node.type() == pugi::node_pcdata)
            node.set_value(decodedUtf8(node.value()).constData());
        return true;
    }
};

QString whatIsWrong(const pugi::xml_parse_result &result) {
    switch (result.status) {
    case pugi::status_no_document_element:
        return QStringLiteral("geen hoofdelement");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("eindtag hoort niet bij begintag");
    case pugi::status_bad_start_element:
        return QStringLiteral("ongeldige begintag");
    case pugi::status_bad_end_element:
        return QStringLiteral("ongeldige eindtag");
    case pugi::status_bad_attribute:
        return QStringLiteral("ongeldig attribuut");
    case pugi::status_bad_pcdata:
        return QStringLiteral("ongeldige tekst");
    case pugi::status_bad_comment:
        return QStringLiteral("ongeldig commentaar");
    case pugi::status_bad_cdata:
        return QStringLiteral("ongeldige CDATA");
    case pugi::status_bad_pi:
        return QStringLiteral("ongeldige verwerkingsinstructie");
    case pugi::status_bad_doctype:
        return QStringLiteral("ongeldige DOCTYPE");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("onbekende tag");
    default:
        return QString::fromUtf8(result.description());
    }
}

int lineAt(const QByteArray &text, qsizetype offset) {
    return int(text.first(qBound(qsizetype(0), offset, text.size())).count('\n')) + 1;
}

} // namespace

void readSettingsXml(QByteArrayView bytes, pugi::xml_document &document) {
    document.reset();
    // pugixml stops at a NUL byte and would take a cut-off file for a whole one.
    if (bytes.contains('\0'))
        throw RvxError(QStringLiteral("het bestand bevat een NUL-teken"));
    // As UTF-8, bytes 0x80-0xFF reach the parser as the characters Windows-1252 gives them; line breaks
    // keep their places, so a line number holds for the file too.
    const QByteArray utf8 = ansi::decode(bytes).toUtf8();
    const pugi::xml_parse_result result =
        document.load_buffer(utf8.constData(), std::size_t(utf8.size()), parseOptions, pugi::encoding_utf8);
    if (!result) {
        document.reset();
        throw RvxError(QStringLiteral("geen geldige XML op regel %1: %2")
                           .arg(lineAt(utf8, qsizetype(result.offset)))
                           .arg(whatIsWrong(result)));
    }
    ValueDecoder decoder;
    document.traverse(decoder);
    if (decoder.tooDeep) {
        document.reset();
        throw RvxError(QStringLiteral("meer dan %1 niveaus diep").arg(deepestNesting));
    }
}
