#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The program's own version as a list of "name=value" lines. Programs here carry no version resource, so
// the numbers are the ones the build compiled in; of the list the bridge uses only "InternalFileVersion".
class VersionInfo {
public:
    enum class ReadStatus {
        Read = 0,
        NoVersionResource = 1,
    };

    // The version of this build.
    VersionInfo();
    // Another version text, "major.minor.patch.build"; missing parts count as 0.
    explicit VersionInfo(QString versionText);

    // Rebuilds the list. A version text that is not up to four numbers of 0 to 65535 leaves it empty.
    void ReadInfo();

    const QStringList &Info() const { return info_; }
    ReadStatus Status() const { return status_; }

    // The text after the first "=" of the first line with that name; empty when no line has it.
    QString value(QStringView name) const;

private:
    QString versionText_;
    QStringList info_;
    ReadStatus status_ = ReadStatus::Read;
};

// The running program's version ("InternalFileVersion"), four numbers joined by points.
QString programVersion();
