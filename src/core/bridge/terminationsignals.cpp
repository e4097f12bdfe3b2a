/*
 * Turns SIGTERM, SIGINT and SIGHUP into Qt signals through a self-pipe. The handler sets a flag
 * for stop signals and writes one byte, and a QSocketNotifier on the pipe's read end calls drain()
 * in the event loop. The pipe and the flag are file-level because the handler can reach nothing
 * else.
 */
#include "core/bridge/terminationsignals.h"

#include "core/platform/rvxerror.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int wakeUpPipe[2] = {-1, -1};
// Read by the stop deadline's thread as well; a lock-free atomic may be set in a signal handler.
std::atomic<bool> signalReceived{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr char closeByte = 'c';
constexpr char reloadByte = 'r';

extern "C" void onTerminationSignal(int signal) {
    // SIGHUP only asks for a reload, so it never counts as a stop for received().
    if (signal != SIGHUP)
        signalReceived = true;
    // errno is saved because write() may change it under the code the signal interrupted.
    const int savedErrno = errno;
    const char byte = signal == SIGHUP ? reloadByte : closeByte;
    [[maybe_unused]] const ssize_t written = ::write(wakeUpPipe[1], &byte, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent) {
    if (::pipe2(wakeUpPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw RvxError(QStringLiteral("Kan de afhandeling van stopsignalen niet inrichten"));
    notifier_ = new QSocketNotifier(wakeUpPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    signalReceived = false;
    setHandler(onTerminationSignal);
}

TerminationSignals::~TerminationSignals() {
    // The handler is removed before the pipe is closed, so a late signal never writes to a closed
    // descriptor.
    setHandler(SIG_DFL);
    signalReceived = false;
    delete notifier_;
    ::close(wakeUpPipe[0]);
    ::close(wakeUpPipe[1]);
    wakeUpPipe[0] = wakeUpPipe[1] = -1;
}

bool TerminationSignals::received() {
    return signalReceived;
}

void TerminationSignals::drain() {
    char bytes[16];
    bool close = false;
    bool reload = false;
    // The non-blocking read stops once the pipe is empty; any number of bytes give at most one
    // reload and one close, with the reload first.
    for (ssize_t count; (count = ::read(wakeUpPipe[0], bytes, sizeof bytes)) > 0;)
        for (ssize_t i = 0; i < count; ++i)
            (bytes[i] == reloadByte ? reload : close) = true;
    if (reload)
        emit reloadRequested();
    if (close)
        emit closeRequested();
}
