#pragma once

#include <QString>

// The folder text of a setting joined with a name. Like the Windows original, a folder that already ends
// in a separator yields a doubled one, which the file system accepts; an empty folder means the root.
QString joinPath(const QString &folder, const QString &name);

// The working folders under the folder of the running program.
class ProgramFolders {
public:
    explicit ProgramFolders(QString programFolder);

    const QString &program() const { return program_; }
    QString rvx() const;
    QString logs() const;
    QString backups() const;
    QString incomingBackups() const;
    QString outgoingBackups() const;
    // The records of the inbox files this bridge has claimed and not yet finished.
    QString progress() const;
    QString programBackups() const;
    QString tempDownloads() const;

    // Creates each missing working folder, one level at a time. Returns false when one could not be made.
    bool createMissing() const;

private:
    QString program_;
};
