// Two promises of the settings file, on fuzzed bytes. Read as a file: what the bridge writes of it can be
// read again, and writing that gives the same bytes, so a file settles after one run instead of changing
// at every save. Read as a value (UTF-8, what an operator could type): a setting and an attribute that
// hold it are written and read back exactly. A NUL is the one character the file cannot hold; the window
// refuses it as it is typed.
#include "core/platform/rvxerror.h"
#include "core/settings/settingsxmldom.h"
#include "core/settings/settingsxmlreader.h"
#include "core/settings/settingsxmlwriter.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t inputLimit = 16384;

[[noreturn]] void fail(const char *what, const QByteArray &detail) {
    std::fprintf(stderr, "fuzz: %s\n%s\n", what, detail.constData());
    std::abort();
}

QByteArray writtenAgain(const QByteArray &written) {
    pugi::xml_document document;
    try {
        readSettingsXml(written, document);
    } catch (const RvxError &e) {
        fail("what the bridge wrote cannot be read", e.message().toUtf8() + '\n' + written);
    }
    return writeSettingsXml(document);
}

void fileSettles(const QByteArray &bytes) {
    pugi::xml_document document;
    try {
        readSettingsXml(bytes, document);
    } catch (const RvxError &) {
        return; // not a settings file: the bridge sets it aside
    }
    const QByteArray first = writeSettingsXml(document);
    const QByteArray second = writtenAgain(first);
    if (second != first)
        fail("the file changes at every save", first + "\n----\n" + second);
}

void valueComesBack(const QByteArray &bytes) {
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString value = utf8(bytes);
    value.remove(QChar(u'\0'));
    pugi::xml_document document;
    pugi::xml_node section = document.append_child("Configuration").append_child("Hoofdscherm");
    settingsxml::setElementText(section.append_child("xPaswoordSQL_Text"), value);
    section.append_child("Onbekend").append_attribute("waarde").set_value(value.toUtf8().constData());

    pugi::xml_document read;
    const QByteArray written = writeSettingsXml(document);
    try {
        readSettingsXml(written, read);
    } catch (const RvxError &e) {
        fail("what the bridge wrote cannot be read", e.message().toUtf8() + '\n' + written);
    }
    const pugi::xml_node readSection = read.child("Configuration").child("Hoofdscherm");
    if (settingsxml::elementText(readSection.child("xPaswoordSQL_Text")) != value)
        fail("a setting reads back differently", written);
    if (settingsxml::fromUtf8(readSection.child("Onbekend").attribute("waarde").value()) != value)
        fail("an attribute reads back differently", written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > inputLimit)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    fileSettles(bytes);
    valueComesBack(bytes);
    return 0;
}
