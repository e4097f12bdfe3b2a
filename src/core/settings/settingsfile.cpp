#include "settingsfile.h"

// Placeholder until the file format is built.
struct SettingsFile::Document {};

SettingsFile::SettingsFile(QString path)
    : path_(std::move(path))
    , document_(std::make_unique<Document>()) {}

SettingsFile::~SettingsFile() = default;

QString SettingsFile::LoadSettingsFile() {
    return {};
}

void SettingsFile::RestoreSettings(Settings &, WindowPlacement &) {
    restored_ = true;
    saved_ = false;
}

void SettingsFile::SaveSettings(const Settings &, const WindowPlacement &) {
    saved_ = true;
}

void SettingsFile::FlushSettingsFile() {}

bool SettingsFile::restored() const {
    return restored_;
}

bool SettingsFile::saved() const {
    return saved_;
}
