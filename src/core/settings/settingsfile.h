#pragma once

#include <QSize>
#include <QString>

#include <array>
#include <memory>

class Settings;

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
    // Writes the memory copy to disk, whole or not at all, owner-only. Silent on failure.
    void FlushSettingsFile();

    bool restored() const;
    bool saved() const;

private:
    // Both return the message for the log.
    QString setFileAside(const QString &problem);
    QString leaveFileAlone(const QString &problem);

    struct Document;
    QString path_;
    std::unique_ptr<Document> document_;
    bool restored_ = false;
    bool saved_ = false;
};
