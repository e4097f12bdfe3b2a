#pragma once

#include <QString>
#include <QStringList>

// The folder text of a setting joined with a name. Like the Windows original, a folder that already ends
// in a separator yields a doubled one, which the file system accepts; an empty folder means the root.
QString joinPath(const QString &folder, const QString &name);

// Whether anything stands under the path, a link that leads nowhere included: the path itself is
// asked (lstat), never what a link points to.
bool entryExists(const QString &path);

// Makes one folder that only its owner may enter (0700); false when it cannot be made or is there already.
bool makePrivateFolder(const QString &path);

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

    // Creates each missing working folder, one level at a time, for its owner alone whatever the umask:
    // they hold logs and copies of orders. Returns false when one could not be made.
    bool createMissing() const;
    // Makes each working folder that group or others may enter its owner's alone, and returns those it
    // changed. Folders of another owner, and links, are left as they are.
    QStringList tightenLoose() const;

private:
    QStringList all() const;

    QString program_;
};
