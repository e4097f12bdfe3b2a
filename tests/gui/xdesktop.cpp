/*
 * Starts a private X server and a notification-area strip for GUI tests, and stops both when the
 * object is destroyed. The constructor first checks that all four tools are on the path, then
 * starts the server, and starts the tray only if the server came up; the first failure stores its
 * reason in failure_ and skips the later steps. startServer sets DISPLAY from the number the
 * server reports, so the tray and any later Qt connection use that display. placeInTray polls an
 * icon's geometry until it lies within the bottom strip trayHeight pixels tall.
 */
#include "xdesktop.h"

#include "gui/trayicon.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Started before any thread exists, so a plain fork is safe. The child ends with the test program, even
// when that is killed at its time limit.
pid_t spawn(const QStringList &command) {
    // These byte arrays must outlive argv, whose char pointers point into them, until execvp
    // copies the arguments.
    QList<QByteArray> arguments;
    for (const QString &argument : command)
        arguments.append(argument.toLocal8Bit());
    QList<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    argv.append(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before PR_SET_PDEATHSIG took effect, the child has been reparented, so
    // getppid differs from the pid recorded before fork and the child quits.
    if (::getppid() != parent)
        ::_exit(1);
    // Their chatter would bury the test's own output.
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execvp(argv.first(), argv.data());
    ::_exit(127);
}

// The waitpid after SIGTERM reaps the child; -1 (never started, or fork failed) is skipped.
void stop(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

XDesktop::XDesktop(QSize screen) {
    for (const char *program : {"Xvfb", "trayer", "xdotool", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QLatin1StringView(program)).isEmpty()) {
            failure_ = QStringLiteral("%1 is not installed (scripts/setup.sh installs it)")
                           .arg(QLatin1StringView(program));
            return;
        }
    }
    // The tray needs DISPLAY, which only a started server sets.
    if (startServer(screen))
        startTray();
}

XDesktop::~XDesktop() {
    stop(tray_);
    stop(server_);
}

// The server picks a free display itself and writes its number once it accepts connections.
bool XDesktop::startServer(QSize screen) {
    int ends[2];
    // Only the writing end goes to the server.
    if (::pipe2(ends, O_CLOEXEC) != 0 || ::fcntl(ends[1], F_SETFD, 0) != 0) {
        failure_ = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    server_ = spawn({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QString::number(ends[1]),
                     QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ::close(ends[1]);
    QByteArray display;
    pollfd ready{ends[0], POLLIN, 0};
    // Reads one byte at a time until a newline, giving up after 10 seconds without data; "1\n"
    // gives DISPLAY ":1".
    while (!display.endsWith('\n') && ::poll(&ready, 1, 10000) > 0) {
        char c = 0;
        if (::read(ends[0], &c, 1) != 1)
            break;
        display.append(c);
    }
    ::close(ends[0]);
    if (server_ < 0 || display.trimmed().isEmpty()) {
        failure_ = QStringLiteral("Xvfb did not start");
        return false;
    }
    qputenv("DISPLAY", ':' + display.trimmed());
    return true;
}

bool XDesktop::startTray() {
    tray_ = spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("bottom"),
                   QStringLiteral("--align"), QStringLiteral("right"), QStringLiteral("--widthtype"),
                   QStringLiteral("percent"), QStringLiteral("--width"), QStringLiteral("100"),
                   QStringLiteral("--height"), QString::number(trayHeight), QStringLiteral("--SetDockType"),
                   QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("false"),
                   QStringLiteral("--tint"), QStringLiteral("0xd0d0d0")});
    if (tray_ < 0) {
        failure_ = QStringLiteral("trayer did not start");
        return false;
    }
    return true;
}

bool xdotool(const QStringList &arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QRect placeInTray(const TrayIcon &icon) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect strip = screen;
    // For a 768-pixel-high screen, bottom() is 767, so the strip starts at row 744.
    strip.setTop(screen.bottom() + 1 - XDesktop::trayHeight);
    QRect place;
    const bool inTray = QTest::qWaitFor([&] {
        place = icon.geometry();
        return !place.isEmpty() && strip.contains(place);
    });
    // An empty rectangle means the wait timed out.
    return inTray ? place : QRect();
}
