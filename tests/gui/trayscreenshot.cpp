// Photographs the whole screen of a desktop of its own (Xvfb with trayer): the main window and, in the
// tray along the bottom, the bridge's icon with its tooltip. rvx_tray_screenshot <file.png>
#include "core/bridge/runningbridge.h"
#include "fakeclock.h"
#include "fakeoperator.h"
#include "gui/hoofdscherm.h"
#include "gui/windowfront.h"
#include "xdesktop.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolTip>

int main(int argc, char *argv[]) {
    XDesktop desktop(QSize(820, 600));
    QTextStream err(stderr);
    if (!desktop.ready()) {
        err << "geen bureaublad met systeemvak: " << desktop.failure() << '\n';
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/systeemvak.png");

    QTemporaryDir programFolder;
    FakeClock clock;
    FakeOperator operatorPort;
    if (!QTest::qWaitFor([] { return TrayIcon::available(); }, 10000)) {
        err << "het systeemvak kwam niet op\n";
        return 1;
    }
    RunningBridge bridge(programFolder.path(), clock, operatorPort);
    WindowFront front(bridge, operatorPort);
    bridge.start();
    Hoofdscherm &window = *front.window();
    const QRect icon = placeInTray(window.tray());
    if (icon.isEmpty()) {
        err << "het pictogram verscheen niet in het systeemvak\n";
        return 1;
    }
    // The pointer rests on the icon, so its tooltip shows.
    xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
             QString::number(icon.center().y())});
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000))
        err << "de tooltip verscheen niet; de foto is zonder\n";
    QTest::qWait(300);

    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(output)) {
        err << "kan " << output << " niet schrijven\n";
        return 1;
    }
    QTextStream(stdout) << output << '\n';
    return 0;
}
