/*
 * Keeps one settings file as an in-memory pugixml document, so entries the bridge does not know
 * survive a rewrite. LoadSettingsFile fills the document; RestoreSettings copies entries into
 * Settings and WindowPlacement; SaveSettings writes them back into memory; FlushSettingsFile
 * writes to disk once, and only when the bytes there still equal onDisk_. ReloadSettingsFile
 * rereads the file during the run and applies only the settings the operator has not changed. The
 * methods share document_, onDisk_, fileValues_, restored_ and saved_. SaveSettings before
 * RestoreSettings writes only the version entry, so defaults never replace the file's values.
 */
#include "core/settings/settingsfile.h"

#include "core/platform/atomicfile.h"
#include "core/platform/checkedinboxfile.h"
#include "core/platform/rvxerror.h"
#include "core/platform/systemerror.h"
#include "core/settings/settings.h"
#include "core/settings/settingsentries.h"
#include "core/settings/settingsxmldom.h"
#include "core/settings/settingsxmlreader.h"
#include "core/settings/settingsxmlwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace settingsentries;
using settingsxml::childElement;
using settingsxml::childElementOrNew;
using settingsxml::elementText;
using settingsxml::setElementText;

namespace {

// A settings file is a few kilobytes; anything this large is not one, and reading it could exhaust memory.
constexpr qint64 largestReadableFile = 16 * 1024 * 1024;

// The layout version the bridge writes; a file whose version reads below 0 is not restored.
constexpr int storedLayoutVersion = 0;

const QString rootName = QStringLiteral("Configuration");
const QString sectionName = QStringLiteral("Hoofdscherm");
const QString formVersionName = QStringLiteral("FormVersion");
const QString flagsName = QStringLiteral("Flags");
const QString pixelsPerInchName = QStringLiteral("PixelsPerInch");
const QString minMaxPosName = QStringLiteral("MinMaxPos");
const QString normPosName = QStringLiteral("NormPos");
// The inbox limit entry is named after CheckedInboxFile::sizeLimitEntry, so both places use the
// same key.
const QString inboxFileLimitName = CheckedInboxFile::sizeLimitEntry + QLatin1StringView("_Text");
const QString sqlServerEncryptionName = QStringLiteral("SQLServerVersleuteling_Text");
const QString takeoverSecondsName = QStringLiteral("RVXOvernameSeconden_Text");

// Windows' read-only attribute is the owner's missing write permission here. The permission bits are
// asked, not access(): the bridge may run as root, who may write anyway.
bool isMarkedReadOnly(const QFileInfo &file) {
    return !file.permissions().testFlag(QFileDevice::WriteOwner);
}

// A directory is refused with its own message before any open is tried.
QByteArray readWholeFile(const QString &path) {
    QFile file(path);
    if (QFileInfo(path).isDir())
        throw RvxError(QStringLiteral("het is een map"));
    if (!file.open(QIODevice::ReadOnly))
        throw RvxError(
            QStringLiteral("kan niet worden gelezen: %1").arg(systemErrorText(file.errorString())));
    // The size is checked before readAll, so an oversized file is never loaded; with 16 * 1024 *
    // 1024 the message reads 16 MB.
    if (file.size() > largestReadableFile)
        throw RvxError(QStringLiteral("het bestand is groter dan %1 MB").arg(largestReadableFile >> 20));
    QByteArray bytes = file.readAll();
    // readAll does not throw, so a failure partway through a read is only seen in error().
    if (file.error() != QFileDevice::NoError)
        throw RvxError(
            QStringLiteral("kan niet worden gelezen: %1").arg(systemErrorText(file.errorString())));
    return bytes;
}

// The file's bytes, or nothing when there is no file. Throws RvxError when it cannot be read.
std::optional<QByteArray> bytesOnDisk(const QString &path) {
    // Having no file is a value of its own: if there was no file when it was read and there is
    // still none, changedOnDisk compares nullopt with nullopt and sees no change.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return readWholeFile(path);
}

// A setting's value as text, flags as the file writes them: what is compared to tell a change.
QString valueText(const Settings &settings, Setting setting) {
    // Flags are compared as flagText, so every spelling of on gives the same text.
    return definitionOf(setting).kind == SettingKind::Flag ? flagText(settings.flag(setting))
                                                           : settings.text(setting);
}

// File text goes through the same rule as valueText, so an entry "Y" and a set flag both give
// flagText(true), and no change is reported.
QString entryValueText(Setting setting, pugi::xml_node entry) {
    return definitionOf(setting).kind == SettingKind::Flag ? flagText(flagFromText(elementText(entry)))
                                                           : elementText(entry);
}

// A password's value never reaches a log.
QString changeLine(Setting setting, const QString &from, const QString &to) {
    if (setting == Setting::xPaswoordSQL)
        return QStringLiteral(" - Instelling %1 gewijzigd").arg(settingName(setting));
    return QStringLiteral(" - Instelling %1 gewijzigd: \"%2\" wordt \"%3\"")
        .arg(settingName(setting), from, to);
}

// Flag entries are parsed with flagFromText, exactly as RestoreSettings does, so a reload and a
// start give the same value.
void applyValue(Settings &settings, Setting setting, const QString &value) {
    if (definitionOf(setting).kind == SettingKind::Flag)
        settings.setFlag(setting, flagFromText(value));
    else
        settings.setText(setting, value);
}

// Moves a broken file aside so that the operator's text survives the file written at program end.
void moveAside(const QString &path, const QString &target) {
    // The old .defect file is removed first because QFile::rename fails when the target name
    // already exists.
    if (QFile::exists(target) && !QFile::remove(target))
        throw RvxError(QStringLiteral("%1 kan niet worden vervangen").arg(QDir::toNativeSeparators(target)));
    QFile file(path);
    if (!file.rename(target))
        throw RvxError(QStringLiteral("hernoemen mislukt: %1").arg(systemErrorText(file.errorString())));
}

// The entry with the current screen's suffix when there is one, else the one without.
pugi::xml_node placementEntry(pugi::xml_node section, const QString &base, QSize screen) {
    // On a 1920 by 1080 screen "MinMaxPos_1920x1080_" is looked for first, then plain "MinMaxPos".
    if (pugi::xml_node suffixed = childElement(section, screenElementName(base, screen)))
        return suffixed;
    return childElement(section, base);
}

// A missing entry yields empty text; the target keeps its value unless the text is a whole number.
void restoreInteger(pugi::xml_node section, const QString &name, int &target) {
    if (const auto value = wholeNumber(elementText(childElement(section, name))))
        target = *value;
}

void restoreIntegerList(pugi::xml_node section, const QString &base, QSize screen,
                        std::array<int, 4> &target) {
    if (const auto values = integerListFromText(elementText(placementEntry(section, base, screen))))
        target = *values;
}

// A value the bridge cannot use keeps the safe default: a mistyped entry must not open the connection up.
FileOnlySettings fileOnlySettingsOf(pugi::xml_node section) {
    // Starts from FileOnlySettings' defaults and replaces a field only when its parser accepts the
    // text. For example, an inbox limit of "0" is outside 1 to 2047, so the default limit stays.
    FileOnlySettings values;
    if (const auto limit = inboxFileLimitFromText(elementText(childElement(section, inboxFileLimitName))))
        values.inboxFileLimit = *limit;
    if (const auto encryption =
            sqlServerEncryptionFromText(elementText(childElement(section, sqlServerEncryptionName))))
        values.sqlServerEncryption = *encryption;
    if (const auto seconds = takeoverSecondsFromText(elementText(childElement(section, takeoverSecondsName))))
        values.takeoverSeconds = *seconds;
    return values;
}

// Reuses the first element of that name, so an existing entry keeps its place; a new name is
// appended at the end of the section.
void writeEntry(pugi::xml_node section, const QString &name, const QString &value) {
    setElementText(childElementOrNew(section, name), value);
}

} // namespace

// The parsed file plus two flags. frozen stops SaveSettings from changing the document.
// leaveFileAlone stops FlushSettingsFile from writing it.
struct SettingsFile::Document {
    pugi::xml_document xml;
    // Saves change nothing (the file is marked read-only).
    bool frozen = false;
    // The file on disk stays as it is: it is read-only, or could not be read or moved aside.
    bool leaveFileAlone = false;

    // On an empty document this is a null node, so every lookup gives empty text and
    // RestoreSettings keeps the defaults.
    pugi::xml_node section() const { return childElement(xml.document_element(), sectionName); }

    // Creates "Configuration" and "Hoofdscherm" as needed; if a root element of another name
    // already exists, the section goes under that root.
    pugi::xml_node sectionOrNew() {
        pugi::xml_node root = xml.document_element();
        if (!root)
            root = xml.append_child(rootName.toUtf8().constData());
        return childElementOrNew(root, sectionName);
    }
};

// The document starts empty, so SaveSettings and FlushSettingsFile also work when no load
// happened.
SettingsFile::SettingsFile(QString path)
    : path_(std::move(path))
    , document_(std::make_unique<Document>()) {}

SettingsFile::~SettingsFile() = default;

QString SettingsFile::LoadSettingsFile() {
    // A fresh Document drops any earlier content and flags; without a file the load returns an
    // empty message.
    document_ = std::make_unique<Document>();
    const QFileInfo file(path_);
    if (!file.exists())
        return {};
    // Both flags are set before reading, so a read-only file that fails to parse is left alone
    // rather than moved aside.
    const bool readOnly = isMarkedReadOnly(file);
    document_->frozen = readOnly;
    document_->leaveFileAlone = readOnly;
    QByteArray bytes;
    try {
        bytes = readWholeFile(path_);
    } catch (const RvxError &error) {
        // onDisk_ is not set on this path; leaveFileAlone makes FlushSettingsFile return before it
        // compares.
        return leaveFileAlone(error.message());
    }
    // Recorded before parsing; setFileAside clears it again once the file has been renamed.
    onDisk_ = bytes;
    try {
        readSettingsXml(bytes, document_->xml);
        return {};
    } catch (const RvxError &error) {
        // A read-only file may not be renamed away, so it is left alone; a writable one is kept as
        // ".defect".
        return readOnly ? leaveFileAlone(error.message()) : setFileAside(error.message());
    }
}

// For "DravelRVX.xml" the copy is "DravelRVX.xml.defect". After the move onDisk_ is cleared: the
// path is then empty on both sides, changedOnDisk sees no change, and the flush writes a new file.
QString SettingsFile::setFileAside(const QString &problem) {
    const QString defectPath = path_ + QStringLiteral(".defect");
    try {
        moveAside(path_, defectPath);
    } catch (const RvxError &error) {
        // If the move fails, both reasons are reported and the broken file is never overwritten at
        // the end.
        return leaveFileAlone(problem + QStringLiteral("; ") + error.message());
    }
    onDisk_.reset();
    return QStringLiteral("Instellingenbestand %1 is onbruikbaar (%2) en is bewaard als %3; de "
                          "standaardinstellingen worden gebruikt. Controleer de instellingen.")
        .arg(QDir::toNativeSeparators(path_), problem, QDir::toNativeSeparators(defectPath));
}

// Only leaveFileAlone is set: SaveSettings still updates memory, but FlushSettingsFile writes
// nothing.
QString SettingsFile::leaveFileAlone(const QString &problem) {
    document_->leaveFileAlone = true;
    return QStringLiteral(
               "Instellingenbestand %1 is onbruikbaar (%2); de standaardinstellingen worden gebruikt "
               "en het bestand blijft ongewijzigd. Controleer het bestand.")
        .arg(QDir::toNativeSeparators(path_), problem);
}

// restored_ lets later saves write every entry. A missing FormVersion counts as 0. A FormVersion
// of "abc" or "-3" gives a negative version: nothing is restored, but the defaults are still
// remembered as the baseline for reloads.
void SettingsFile::RestoreSettings(Settings &settings, WindowPlacement &placement) {
    restored_ = true;
    saved_ = false;
    const pugi::xml_node section = document_->section();
    const pugi::xml_node formVersion = childElement(section, formVersionName);
    const int version =
        formVersion ? wholeNumber(elementText(formVersion)).value_or(-1) : storedLayoutVersion;
    if (version < 0) {
        rememberFileValues(settings);
        return;
    }

    // The window has a fixed frame: these values are handed back, they move nothing.
    restoreInteger(section, flagsName, placement.flags);
    // placement.screen must already hold the current screen size; it chooses the suffixed entries.
    restoreIntegerList(section, minMaxPosName, placement.screen, placement.minMaxPos);
    restoreIntegerList(section, normPosName, placement.screen, placement.normPos);
    restoreInteger(section, pixelsPerInchName, placement.pixelsPerInch);

    // File-only settings are set in full here and are not tracked in fileValues_.
    settings.setFileOnly(fileOnlySettingsOf(section));
    // A setting without an entry keeps its current value, normally its default.
    for (Setting setting : fileOrder()) {
        const pugi::xml_node entry = childElement(section, settingElementName(setting));
        if (!entry)
            continue;
        if (definitionOf(setting).kind == SettingKind::Flag)
            settings.setFlag(setting, flagFromText(elementText(entry)));
        else
            settings.setText(setting, elementText(entry));
    }
    // Remembered after applying, so each baseline is the file's value, or the default when the
    // file has no entry.
    rememberFileValues(settings);
}

// Each text is stored at the setting's own index.
void SettingsFile::rememberFileValues(const Settings &settings) {
    for (Setting setting : fileOrder())
        fileValues_[size_t(setting)] = valueText(settings, setting);
}

// The file is parsed into a separate Document, so a failure leaves document_, onDisk_ and the
// settings as they were and returns a single line.
QStringList SettingsFile::ReloadSettingsFile(Settings &settings) {
    const QString keptSettings = QStringLiteral("; de huidige instellingen blijven gelden.");
    auto reread = std::make_unique<Document>();
    QByteArray bytes;
    try {
        if (!QFileInfo::exists(path_))
            throw RvxError(QStringLiteral("het bestand ontbreekt"));
        bytes = readWholeFile(path_);
        readSettingsXml(bytes, reread->xml);
    } catch (const RvxError &error) {
        return {QStringLiteral(" - ERR: Opnieuw inlezen van %1 mislukt (%2)")
                    .arg(QDir::toNativeSeparators(path_), error.message()) +
                keptSettings};
    }
    const pugi::xml_node section = reread->section();
    const pugi::xml_node formVersion = childElement(section, formVersionName);
    // A missing FormVersion is accepted; one that is not a number of 0 or more rejects the whole
    // reload.
    if (formVersion && wholeNumber(elementText(formVersion)).value_or(-1) < 0)
        return {QStringLiteral(" - ERR: Opnieuw inlezen van %1: FormVersion is geen getal van 0 of meer")
                    .arg(QDir::toNativeSeparators(path_)) +
                keptSettings};

    QStringList lines;
    // Worked case: the baseline is "A". Current "A", file "B": the setting takes "B" and a change
    // line is logged. Current "C" (typed by the operator), file "B": "C" stays and a notice is
    // logged. If the file equals the current value, nothing is logged. A missing entry keeps its
    // old baseline.
    for (Setting setting : fileOrder()) {
        const pugi::xml_node entry = childElement(section, settingElementName(setting));
        if (!entry)
            continue;
        QString &fileValue = fileValues_[size_t(setting)];
        const QString current = valueText(settings, setting);
        const QString reloaded = entryValueText(setting, entry);
        const bool operatorChanged = current != fileValue;
        // The baseline follows the file at once, so the next reload compares against the newest
        // file value.
        fileValue = reloaded;
        if (reloaded == current)
            continue;
        if (operatorChanged) {
            lines.append(QStringLiteral(" - Let op: Instelling %1 blijft zoals in het venster ingevuld; het "
                                        "instellingenbestand is niet overgenomen")
                             .arg(settingName(setting)));
            continue;
        }
        applyValue(settings, setting, reloaded);
        lines.append(changeLine(setting, current, reloaded));
    }
    // File-only settings are replaced without log lines; values that cannot be used fall back to
    // their defaults.
    settings.setFileOnly(fileOnlySettingsOf(section));

    // The read-only mark is checked again on the reread file, so a mark set or removed during the
    // run takes effect.
    const bool readOnly = isMarkedReadOnly(QFileInfo(path_));
    reread->frozen = readOnly;
    reread->leaveFileAlone = readOnly;
    // The new document replaces the old one only here, after every check has passed; unknown
    // entries now come from the reread file.
    document_ = std::move(reread);
    onDisk_ = bytes;
    // What the operator kept must reach the file at the end, whatever was saved before.
    saved_ = false;
    // The header line goes first, above the per-setting lines.
    lines.prepend(
        QStringLiteral(" - Instellingenbestand %1 opnieuw ingelezen").arg(QDir::toNativeSeparators(path_)));
    return lines;
}

void SettingsFile::SaveSettings(const Settings &settings, const WindowPlacement &placement) {
    // saved_ is set even when frozen, so saved() reports that a save was asked for.
    saved_ = true;
    if (document_->frozen)
        return;
    const pugi::xml_node section = document_->sectionOrNew();
    // The version entry is written before the restored_ check, so even an early save marks the
    // layout.
    writeEntry(section, formVersionName, QString::number(storedLayoutVersion));
    // Before a restore the settings still hold their defaults; writing them would overwrite the file's
    // values.
    if (!restored_)
        return;

    // Both the screen-suffixed and the plain entry are written; the plain one is what
    // placementEntry falls back to on a screen of another size.
    writeEntry(section, flagsName, QString::number(placement.flags));
    writeEntry(section, pixelsPerInchName, QString::number(placement.pixelsPerInch));
    writeEntry(section, screenElementName(minMaxPosName, placement.screen),
               integerListText(placement.minMaxPos));
    writeEntry(section, minMaxPosName, integerListText(placement.minMaxPos));
    writeEntry(section, screenElementName(normPosName, placement.screen), integerListText(placement.normPos));
    writeEntry(section, normPosName, integerListText(placement.normPos));

    // Every setting is written in fileOrder, so on a first save the missing entries are appended
    // in that order.
    for (Setting setting : fileOrder()) {
        const bool isFlag = definitionOf(setting).kind == SettingKind::Flag;
        writeEntry(section, settingElementName(setting),
                   isFlag ? flagText(settings.flag(setting)) : settings.text(setting));
    }
}

// A file that cannot be read now counts as changed, so the flush never replaces something it could
// not compare.
bool SettingsFile::changedOnDisk() const {
    try {
        return bytesOnDisk(path_) != onDisk_;
    } catch (const RvxError &) {
        return true;
    }
}

QString SettingsFile::FlushSettingsFile() {
    // Marked read-only during the run counts as well: the rename below would replace it all the same.
    const QFileInfo file(path_);
    if (document_->leaveFileAlone || (file.exists() && isMarkedReadOnly(file)))
        return {};
    if (changedOnDisk())
        return QStringLiteral("Instellingenbestand %1 is gewijzigd sinds het werd ingelezen en blijft zoals "
                              "het is; de instellingen van deze sessie zijn niet opgeslagen.")
            .arg(QDir::toNativeSeparators(path_));
    // Ensures a root element, so the written file is XML even when SaveSettings never ran.
    if (!document_->xml.document_element())
        document_->xml.append_child(rootName.toUtf8().constData());
    try {
        const QString folder = file.absolutePath();
        if (!QDir().mkpath(folder))
            throw RvxError(QStringLiteral("Kan map %1 niet aanmaken").arg(QDir::toNativeSeparators(folder)));
        const QByteArray bytes = writeSettingsXml(document_->xml);
        // onDisk_ changes only after a successful write, so a second flush compares against what
        // this one wrote.
        writePrivateFileAtomically(path_, bytes);
        onDisk_ = bytes;
    } catch (const RvxError &error) {
        // The window is gone by now, so only the program's error output can tell: the changes of this run
        // are lost, and the previous file stays as it was.
        qWarning("%s", qPrintable(error.message()));
    }
    // The result is empty also after a failed write; the failure only reaches the warning output.
    return {};
}

bool SettingsFile::restored() const {
    return restored_;
}

bool SettingsFile::saved() const {
    return saved_;
}

// Reads into its own document and never moves or writes the file, so it can run beside a
// SettingsFile.
QString settingsFileProblem(const QString &path) {
    const QString name = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path))
        return QStringLiteral("Instellingenbestand %1 ontbreekt").arg(name);
    try {
        pugi::xml_document xml;
        readSettingsXml(readWholeFile(path), xml);
    } catch (const RvxError &error) {
        return QStringLiteral("Instellingenbestand %1 is onbruikbaar (%2)").arg(name, error.message());
    }
    return {};
}
