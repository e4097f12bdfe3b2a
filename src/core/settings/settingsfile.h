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
// memory by every save, written to disk once at the end.
class SettingsFile {
public:
    explicit SettingsFile(QString path);
    ~SettingsFile();

    // Reads the file into the memory copy. Returns a message for the activity log when the file could not
    // be used (it is then moved aside and the defaults stay), else an empty text.
    QString LoadSettingsFile();
    void RestoreSettings(Settings &settings, WindowPlacement &placement);
    void SaveSettings(const Settings &settings, const WindowPlacement &placement);
    // Writes the memory copy to disk, whole or not at all. Silent on failure.
    void FlushSettingsFile();

    bool restored() const;
    bool saved() const;

private:
    struct Document;
    QString path_;
    std::unique_ptr<Document> document_;
    bool restored_ = false;
    bool saved_ = false;
};
