#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <sys/types.h>

// A desktop of its own for a test program: an X server (Xvfb) on a free display with a notification area
// (trayer, along the bottom edge). Made before the application object, so that Qt connects to it; what
// it started ends with it. Where a part is missing, it says why and the program falls back to Qt's
// offscreen platform.
class XDesktop {
public:
    explicit XDesktop(QSize screen);
    ~XDesktop();
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    bool ready() const { return failure_.isEmpty(); }
    // Why there is no desktop; empty when there is one.
    const QString &failure() const { return failure_; }

    static constexpr int trayHeight = 24;

private:
    bool startServer(QSize screen);
    bool startTray();

    pid_t server_ = -1;
    pid_t tray_ = -1;
    QString failure_;
};

class TrayIcon;

// Where the icon sits once it is in trayer's strip along the bottom of the screen; empty when it does
// not get there within a few seconds.
QRect placeInTray(const TrayIcon &icon);

// Runs xdotool with the arguments; false when it fails.
bool xdotool(const QStringList &arguments);
