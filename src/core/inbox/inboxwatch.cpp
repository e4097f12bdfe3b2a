#include "core/inbox/inboxwatch.h"

#include "core/inbox/inboxfilereader.h"
#include "core/inbox/inboxlisting.h"
#include "core/inbox/scansource.h"
#include "core/platform/paths.h"
#include "core/settings/settings.h"

#include <QDir>
#include <QFile>

#include <utility>

#include <sys/stat.h>

InboxWatch::InboxWatch(Settings &settings, ScanSource &scans, QObject *parent)
    : QObject(parent)
    , settings_(settings)
    , scans_(scans) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, &InboxWatch::scan);
    recheck_.setSingleShot(true);
    recheck_.setInterval(InboxFileReader::stableForMs + settleMs);
    connect(&recheck_, &QTimer::timeout, this, &InboxWatch::scan);
    connect(&folder_, &FolderWatch::entryFinished, this, &InboxWatch::entryFinished);
    connect(&folder_, &FolderWatch::eventsLost, this, &InboxWatch::scanSoon);
    // The operator may have put another folder in its place at once; otherwise the next scan looks again.
    connect(&folder_, &FolderWatch::folderLost, this, &InboxWatch::follow);
    connect(&settings_, &Settings::changed, this, [this](Setting setting) {
        if (setting == Setting::xRVXInkomend)
            follow();
    });
    connect(&scans_, &ScanSource::scanFinished, this, &InboxWatch::scanFinished);
    follow();
}

bool InboxWatch::isWatching() const {
    return folder_.watches(inboxFolder());
}

// The folder the poller lists: an empty setting means the root folder.
QString InboxWatch::inboxFolder() const {
    const QString folder = settings_.text(Setting::xRVXInkomend);
    return folder.isEmpty() ? QDir::rootPath() : folder;
}

void InboxWatch::follow() {
    const QString folder = inboxFolder();
    if (!folder_.watches(folder))
        folder_.watch(folder);
}

void InboxWatch::entryFinished(const QByteArray &name) {
    if (!endsInXml(name))
        return;
    announced_.insert(name);
    scanSoon();
}

// Not restarted by later files, so a steady stream of files cannot hold the scan off.
void InboxWatch::scanSoon() {
    if (!settle_.isActive())
        settle_.start();
}

void InboxWatch::scan() {
    // Inside a scan (its pause between files) a second one must not start; it runs after this one.
    if (scans_.scanning()) {
        scanAgain_ = true;
        return;
    }
    scannedFor_ = std::exchange(announced_, {});
    scans_.scanNow();
}

void InboxWatch::scanFinished() {
    // A folder that was missing, or was replaced, is watched from here on.
    follow();
    recheckLeftFiles(std::exchange(scannedFor_, {}));
    if (scanAgain_) {
        scanAgain_ = false;
        scanSoon();
    }
}

// A file the bridge cannot take a read lease on (one of another user, where the bridge runs as a user of
// its own) is taken only once it has stood still for the stability period, which the first scan only
// starts to measure. One more scan after that period takes it, instead of the next tick. Only once per
// finished file: one that is still left after that waits for the tick or for its writer's next close.
void InboxWatch::recheckLeftFiles(const QSet<QByteArray> &names) {
    const QByteArray inbox = QFile::encodeName(joinPath(inboxFolder(), QString()));
    for (const QByteArray &name : names) {
        struct stat info {};
        if (::lstat(QByteArray(inbox + name).constData(), &info) == 0) {
            recheck_.start();
            return;
        }
    }
}
