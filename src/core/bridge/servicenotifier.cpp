#include "core/bridge/servicenotifier.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

ServiceNotifier::ServiceNotifier(QObject *parent)
    : QObject(parent) {
    const QByteArray name = qgetenv("NOTIFY_SOCKET");
    // Only a path or an abstract name fits; anything longer than sun_path cannot be addressed.
    if ((!name.startsWith('/') && !name.startsWith('@')) ||
        size_t(name.size()) >= sizeof(sockaddr_un::sun_path))
        return;
    // Non-blocking: a listener that has stopped reading fills its queue, and a blocked send would stop the
    // event loop, the scans with it.
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    address_ = name;
    connect(&watchdog_, &QTimer::timeout, this, [this] { send("WATCHDOG=1"); });
}

ServiceNotifier::~ServiceNotifier() {
    if (socket_ >= 0)
        ::close(socket_);
}

int ServiceNotifier::watchdogIntervalMs() {
    bool ok = false;
    const qulonglong usec = qEnvironmentVariable("WATCHDOG_USEC").toULongLong(&ok);
    if (!ok || usec == 0)
        return 0;
    const QByteArray pid = qgetenv("WATCHDOG_PID");
    if (!pid.isEmpty() && pid.toLongLong() != ::getpid())
        return 0;
    // Half the interval, so one late ping does not yet count as a hang.
    return int(qBound<qulonglong>(1, usec / 2000, qulonglong(INT_MAX)));
}

void ServiceNotifier::ready() {
    send("READY=1");
    const int interval = watchdogIntervalMs();
    if (active() && interval > 0) {
        send("WATCHDOG=1");
        watchdog_.start(interval);
    }
}

void ServiceNotifier::status(const QString &text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    send("STATUS=" + line.toUtf8());
}

void ServiceNotifier::stopping() {
    watchdog_.stop();
    send("STOPPING=1");
}

// A lost datagram is not worth more than a lost ping: systemd acts on what it misses, so failures to send
// (a full queue included) are not reported.
void ServiceNotifier::send(const QByteArray &message) {
    if (socket_ < 0)
        return;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, address_.constData(), size_t(address_.size()));
    if (address_.startsWith('@'))
        address.sun_path[0] = '\0';
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address_.size()));
    const socklen_t total = address_.startsWith('@') ? length : length + 1;
    [[maybe_unused]] const ssize_t sent =
        ::sendto(socket_, message.constData(), size_t(message.size()), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr *>(&address), total);
}
