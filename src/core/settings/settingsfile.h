#pragma once

#include "core/settings/settings.h"

#include <QSize>
#include <QString>

#include <QStringList>

#include <array>
#include <memory>
#include <optional>

// Where the main window stands, as stored beside the settings. The window has a fixed frame, so these
// values are stored and read back but move nothing.
struct WindowPlacement {
    int flags = 0;
    int pixelsPerInch = 96;
    QSize screen;                                 // primary screen in pixels, for the screen suffix
    std::array<int, 4> minMaxPos{-1, -1, -1, -1}; // minimized x, y, maximized x, y
    std::array<int, 4> normPos{0, 0, 0, 0};       // normal rectangle: left, top, right, bottom
};

// The settings file "DravelRVX.xml" beside the program: read into memory once at start, changed in
// memory by every save, written to disk once at the end. Entries the bridge does not know stay in place.
class SettingsFile {
public:
    explicit SettingsFile(QString path);
    ~SettingsFile();

    // Reads the file into the memory copy; without a file the copy starts empty. Returns a message for the
    // activity log (an error text, without the line's " - ERR: ") when the file could not be used, else an
    // empty text. A file that is not well-formed XML is moved aside to "DravelRVX.xml.defect" so that the
    // file written at the end does not destroy it; one that cannot be read or moved is left alone and not
    // written at the end. The defaults stay in both cases.
    QString LoadSettingsFile();
    // Takes the entries into the settings and the placement. placement.screen must hold the current screen
    // size: it picks the placement entries of that screen.
    void RestoreSettings(Settings &settings, WindowPlacement &placement);
    // Puts the settings and the placement into the memory copy; before a restore only the version entry.
    // Changes nothing when the file is marked read-only.
    void SaveSettings(const Settings &settings, const WindowPlacement &placement);
    // Writes the memory copy to disk, whole or not at all, owner-only. A file that was changed on disk
    // since it was read (or last written) is the administrator's: it stays, and the returned text (for
    // the activity log, without the line's " - ") says so. Silent on a failed write.
    QString FlushSettingsFile();

    // Reads the file again while the bridge runs. Each setting whose entry now holds another value takes
    // it, unless the operator changed that setting since the file was read: the operator's value stays.
    // Returns the lines for the activity log (each beginning with " - "): one per changed entry, password
    // values never shown. A file that is missing or cannot be read changes nothing and the one line says
    // why; it is never moved aside.
    QStringList ReloadSettingsFile(Settings &settings);

    bool restored() const;
    bool saved() const;

private:
    // Both return the message for the log.
    QString setFileAside(const QString &problem);
    QString leaveFileAlone(const QString &problem);

    bool changedOnDisk() const;
    void rememberFileValues(const Settings &settings);

    struct Document;
    QString path_;
    std::unique_ptr<Document> document_;
    // What the file held when it was read or last written; nothing when there was no file.
    std::optional<QByteArray> onDisk_;
    // Each setting as the file last gave it (its default when the file had no entry): a setting that
    // differs from it was changed by the operator.
    std::array<QString, settingCount> fileValues_;
    bool restored_ = false;
    bool saved_ = false;
};

// Whether the settings file can be used as it is, read without changing anything: an empty text when it
// can, else the message for the administrator naming the file and why (missing, unreadable, not XML).
QString settingsFileProblem(const QString &path);
