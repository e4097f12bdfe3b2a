#pragma once

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <memory>

class QSocketNotifier;

// Tells when a writer has finished an entry of one folder: the entry was closed after being written, or
// moved into the folder whole. Built on inotify, which reports only what happens on this machine: on a
// network share, files written by other machines are never announced.
class FolderWatch : public QObject {
    Q_OBJECT

public:
    explicit FolderWatch(QObject *parent = nullptr);
    ~FolderWatch() override;

    // Watches `folder` instead of what was watched before. False when it cannot be watched: the folder is
    // missing or no folder, or the system has no inotify instance or watch left to give.
    bool watch(const QString &folder);
    void stop();
    // Whether `folder` is watched, and is still the same folder (not removed and made again, not
    // replaced by another one under its name).
    bool watches(const QString &folder) const;

signals:
    // The entry's name as the file system holds it, which need not be UTF-8.
    void entryFinished(const QByteArray &name);
    // The kernel's queue overflowed: entries may have been finished unannounced.
    void eventsLost();
    // The watched folder was removed, renamed or unmounted; nothing is watched any more.
    void folderLost();

private:
    void readEvents();
    void forgetWatch();

    int fd_ = -1;
    int wd_ = -1;
    QString folder_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};
