#include "core/inbox/folderwatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t watchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool identify(const QString &folder, dev_t &device, ino_t &inode) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

} // namespace

FolderWatch::FolderWatch(QObject *parent)
    : QObject(parent) {}

FolderWatch::~FolderWatch() {
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

bool FolderWatch::watch(const QString &folder) {
    stop();
    // The instance is made on first use and kept; one that could not be made is tried again next time.
    if (fd_ < 0) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0)
            return false;
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &FolderWatch::readEvents);
    }
    dev_t device = 0;
    ino_t inode = 0;
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), watchedEvents);
    // Identified after the watch is in place, so a folder replaced in between is seen as another one
    // at the next look.
    if (wd < 0 || !identify(folder, device, inode)) {
        if (wd >= 0)
            ::inotify_rm_watch(fd_, wd);
        return false;
    }
    wd_ = wd;
    folder_ = folder;
    device_ = device;
    inode_ = inode;
    return true;
}

void FolderWatch::stop() {
    if (wd_ >= 0)
        ::inotify_rm_watch(fd_, wd_);
    forgetWatch();
}

void FolderWatch::forgetWatch() {
    wd_ = -1;
    folder_.clear();
}

bool FolderWatch::watches(const QString &folder) const {
    dev_t device = 0;
    ino_t inode = 0;
    return wd_ >= 0 && folder == folder_ && identify(folder, device, inode) && device == device_ &&
           inode == inode_;
}

void FolderWatch::readEvents() {
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return; // drained (EAGAIN)
        bool lost = false;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                emit eventsLost();
                continue;
            }
            // Events of a watch given up before may still be queued.
            if (wd_ < 0 || event->wd != wd_)
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                // A renamed folder would go on being watched under its new name; the inbox is the name.
                if (!(event->mask & IN_IGNORED))
                    ::inotify_rm_watch(fd_, wd_);
                forgetWatch();
                lost = true;
                continue;
            }
            if (event->len > 0 && (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)))
                emit entryFinished(QByteArray(event->name));
        }
        if (lost)
            emit folderLost();
    }
}
