#pragma once

#include "core/inbox/folderwatch.h"

#include <QObject>
#include <QSet>
#include <QTimer>

class ScanSource;
class Settings;

// Picks up an order as soon as its writer has finished the file, instead of at the next tick. A file
// closed after writing, or moved into the inbox, starts a scan shortly after; a burst of files within that
// moment gives one scan. The scan is the tick itself, with its guard, its checks and its restart of the
// timer, so the watch only changes when files are taken, never how. Where the folder cannot be watched
// (missing, no inotify watch left, files written by another machine on a share) the tick alone takes the
// files, as it always does.
class InboxWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int settleMs = 150;

    InboxWatch(Settings &settings, ScanSource &scans, QObject *parent = nullptr);

    bool isWatching() const;

private:
    QString inboxFolder() const;
    // Watches the folder the inbox setting names, unless that very folder is watched already.
    void follow();
    void entryFinished(const QByteArray &name);
    void scanSoon();
    void scan();
    void scanFinished();
    // Looks once more after the stability period at files the last scan left in the inbox.
    void recheckLeftFiles(const QSet<QByteArray> &names);

    Settings &settings_;
    ScanSource &scans_;
    FolderWatch folder_;
    QTimer settle_;
    QTimer recheck_;
    // Names finished since the last scan the watch started, and those that scan was started for.
    QSet<QByteArray> announced_;
    QSet<QByteArray> scannedFor_;
    // A file was finished while a scan ran, perhaps after the scan listed the folder.
    bool scanAgain_ = false;
};
