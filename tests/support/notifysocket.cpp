/*
 * Binds a non-blocking Unix datagram socket to a socket file in the folder or to an abstract name,
 * and gathers datagrams into a list that each read only extends.
 */
#include "notifysocket.h"

#include <QDir>

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

NotifySocket::NotifySocket(const QString &folder) {
    static int serial = 0;
    // The process id and a per-process counter keep abstract names distinct between test programs
    // and between sockets in one program.
    name_ = folder.isEmpty() ? QByteArray("@rvx-notify-") + QByteArray::number(::getpid()) + '-' +
                                   QByteArray::number(++serial)
                             : QFile::encodeName(QDir(folder).filePath(QStringLiteral("notify")));
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name_.constData(), size_t(name_.size()));
    // For an abstract name the '@' becomes a leading NUL and the length counts no terminator; a
    // path adds one byte for the NUL the zeroed address already holds.
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name_.size()));
    if (name_.startsWith('@'))
        address.sun_path[0] = '\0';
    else
        ++length;
    if (::bind(socket_, reinterpret_cast<const sockaddr *>(&address), length) != 0)
        qFatal("cannot bind the notify socket %s", name_.constData());
}

NotifySocket::~NotifySocket() {
    ::close(socket_);
}

const QByteArrayList &NotifySocket::messages() {
    char buffer[4096];
    ssize_t size = 0;
    // The non-blocking recv returns -1 once the queue is empty, which ends the loop; a zero-length
    // datagram returns 0 and is kept as an empty message.
    while ((size = ::recv(socket_, buffer, sizeof buffer, 0)) >= 0)
        messages_.append(QByteArray(buffer, size));
    return messages_;
}

QByteArray NotifySocket::last(const QByteArray &prefix) {
    const QByteArrayList &all = messages();
    // Searching from the end makes the newest matching message win.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->startsWith(prefix))
            return it->mid(prefix.size());
    }
    return {};
}
