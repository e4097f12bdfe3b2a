#include "core/inbox/inboxwatch.h"

#include "core/inbox/inboxpoller.h"
#include "core/settings/settings.h"

#include <QDir>

InboxWatch::InboxWatch(Settings &settings, InboxPoller &poller, QObject *parent)
    : QObject(parent)
    , settings_(settings)
    , poller_(poller) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, &InboxWatch::scan);
    connect(&folder_, &FolderWatch::entryFinished, this, &InboxWatch::entryFinished);
    connect(&folder_, &FolderWatch::eventsLost, this, &InboxWatch::scanSoon);
    // The operator may have put another folder in its place at once; otherwise the next scan looks again.
    connect(&folder_, &FolderWatch::folderLost, this, &InboxWatch::follow);
    connect(&settings_, &Settings::changed, this, [this](Setting setting) {
        if (setting == Setting::xRVXInkomend)
            follow();
    });
    connect(&poller_, &InboxPoller::scanFinished, this, &InboxWatch::scanFinished);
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

void InboxWatch::entryFinished(const QString &name) {
    if (name.endsWith(QLatin1StringView(".xml"), Qt::CaseInsensitive))
        scanSoon();
}

// Not restarted by later files, so a steady stream of files cannot hold the scan off.
void InboxWatch::scanSoon() {
    if (!settle_.isActive())
        settle_.start();
}

void InboxWatch::scan() {
    // Inside a scan (its pause between files) a second one must not start; it runs after this one.
    if (poller_.RVXBezig()) {
        scanAgain_ = true;
        return;
    }
    poller_.RVXControllerTimer();
}

void InboxWatch::scanFinished() {
    // A folder that was missing, or was replaced, is watched from here on.
    follow();
    if (scanAgain_) {
        scanAgain_ = false;
        scanSoon();
    }
}
