// The tray as a desktop user meets it: a real X server with a real notification area (trayer), the
// bridge's own icon in it, and the mouse moved and clicked through the X server (xdotool), as a hand
// would. Skipped, saying why, where Xvfb, trayer or xdotool is missing.
#include "bridgefixture.h"
#include "xdesktop.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

namespace {

const XDesktop *desktop = nullptr;

QStringList at(QPoint point) {
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

bool click(QPoint point, int button, int times = 1) {
    return xdotool(at(point) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"),
                                           QString::number(times), QStringLiteral("--delay"),
                                           QStringLiteral("120"), QString::number(button)});
}

// What the X server says of the window: "IsViewable" on the screen, "IsUnMapped" taken off it.
QString mapState(const QWidget &window) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    xwininfo.waitForFinished();
    const QRegularExpression state(QStringLiteral("Map State: (\\w+)"));
    return state.match(QString::fromLocal8Bit(xwininfo.readAllStandardOutput())).captured(1);
}

QRect iconOf(BridgeFixture &f) {
    return placeInTray(f.window().tray());
}

// Right-click on the icon, then a left click on the menu item.
void chooseFromTrayMenu(BridgeFixture &f, const QString &item) {
    const QRect icon = iconOf(f);
    QVERIFY(!icon.isEmpty());
    QMenu &menu = f.window().tray().menu();
    QVERIFY(click(icon.center(), 3));
    QTRY_VERIFY(menu.isVisible());
    QAction *action = f.window().tray().action(item);
    QVERIFY(action);
    QVERIFY(click(menu.mapToGlobal(menu.actionGeometry(action).center()), 1));
    QTRY_VERIFY(!menu.isVisible());
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void iconShowsWithTheCaptionAsTooltip();
    void hideToTrayAndBringBack_data();
    void hideToTrayAndBringBack();
    void sluitenInTheMenuClosesTheBridge();
};

void TestTray::initTestCase() {
    if (!desktop->ready())
        QSKIP(qPrintable(QLatin1StringView("no desktop with a tray: ") + desktop->failure()));
    QTRY_VERIFY_WITH_TIMEOUT(TrayIcon::available(), 10000);
}

void TestTray::iconShowsWithTheCaptionAsTooltip() {
    BridgeFixture f;
    const QRect icon = iconOf(f);
    QVERIFY2(!icon.isEmpty(), qPrintable(QStringLiteral("the icon is at %1,%2 %3x%4, not in the tray")
                                             .arg(f.window().tray().geometry().x())
                                             .arg(f.window().tray().geometry().y())
                                             .arg(f.window().tray().geometry().width())
                                             .arg(f.window().tray().geometry().height())));

    QVERIFY(xdotool(at(icon.center())));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), f.window().windowTitle());
    QVERIFY(xdotool(at(QPoint(0, 0))));
}

void TestTray::hideToTrayAndBringBack_data() {
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("double-click on the icon") << true;
    QTest::newRow("tray menu Details") << false;
}

void TestTray::hideToTrayAndBringBack() {
    QFETCH(bool, doubleClick);
    BridgeFixture f;
    Hoofdscherm &window = f.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.pages().setCurrentIndex(2);
    QTRY_COMPARE(mapState(window), QStringLiteral("IsViewable"));

    auto *hide = f.find<QPushButton>(QStringLiteral("Button4"));
    QVERIFY(hide);
    QVERIFY(click(hide->mapToGlobal(hide->rect().center()), 1));
    QTRY_COMPARE(mapState(window), QStringLiteral("IsUnMapped"));
    QVERIFY(!window.isVisible());
    QVERIFY(!window.isMinimized());
    QVERIFY(f.core().settingsFile.saved());
    QVERIFY(!iconOf(f).isEmpty()); // the icon stays

    if (doubleClick)
        QVERIFY(click(iconOf(f).center(), 1, 2));
    else
        chooseFromTrayMenu(f, QStringLiteral("Details1"));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(mapState(window), QStringLiteral("IsViewable"));
    QVERIFY(window.isVisible());
    QCOMPARE(window.pages().currentIndex(), 2);
    QVERIFY(!f.calls.contains(QStringLiteral("closeAccepted")));
}

void TestTray::sluitenInTheMenuClosesTheBridge() {
    BridgeFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
    f.core().settings.setText(Setting::RVX_BDR, QStringLiteral("7"));
    chooseFromTrayMenu(f, QStringLiteral("Sluirten1"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(f.calls.contains(QStringLiteral("quit")));
    QVERIFY(f.calls.contains(QStringLiteral("closeAccepted")));
    QVERIFY(!f.calls.contains(QStringLiteral("closeDatabase"))); // only "SLUITEN" closes it
    QCOMPARE(f.folder.list(QStringLiteral("RVX")).filter(u".TXT"_qs).size(), 1);
    QVERIFY(!f.folder.exists(QStringLiteral("DravelRVX.xml")));

    // The close saved the settings; the end writes that save to the file.
    f.core().settings.setText(Setting::RVX_BDR, QStringLiteral("9"));
    f.bridge->end();
    QVERIFY(f.folder.read(QStringLiteral("DravelRVX.xml")).contains("<RVX_BDR_Text>7</RVX_BDR_Text>"));
}

// The desktop comes before the application object, which connects to it.
int main(int argc, char *argv[]) {
    XDesktop session(QSize(820, 600));
    desktop = &session;
    if (session.ready())
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestTray test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tray.moc"
