/*
 * Builds and drives the main window. The constructor sets the font, fixed size and icon, adds the
 * six pages and ties the buttons and tray menu to handlers. Commands that belong to other parts
 * run through runCommand, which routes a thrown std::exception to the core's failure report. A
 * close is accepted once, and closeAccepted hands the rest of the shutdown to the bridge.
 * Information boxes raised by the poller wait until no scan runs.
 */
#include "gui/hoofdscherm.h"
#include "ui_hoofdscherm.h"

#include "core/bridge/bridgecore.h"
#include "core/platform/operatorport.h"
#include "core/platform/rvxerror.h"
#include "gui/activitylogview.h"
#include "gui/pages/instellingenpage.h"
#include "gui/pages/parameterspage.h"
#include "gui/pages/updatepage.h"
#include "gui/pages/vervoerderpage.h"
#include "gui/pages/wagenspage.h"
#include "gui/programicon.h"
#include "gui/programversion.h"
#include "gui/windowplacement.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTimer>

namespace {

// Arial at 13 pixels, set on the window so that its child widgets take it on unless they set their
// own.
QFont windowFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

} // namespace

Hoofdscherm::Hoofdscherm(BridgeCore &core, OperatorPort &operatorPort, ShellCommands commands,
                         QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ui_(std::make_unique<Ui::Hoofdscherm>())
    , core_(core)
    , operator_(operatorPort)
    , commands_(std::move(commands)) {
    setFont(windowFont());
    ui_->setupUi(this);
    // The window cannot be resized; clientWidth and clientHeight fix it at 762 by 524.
    setFixedSize(clientWidth, clientHeight);
    setWindowIcon(programIcon());
    addPages(operatorPort);
    connectCommands();
    // The connection is queued, so the box is opened from the event loop and not inside the
    // emitting code.
    connect(&core_.poller, &InboxPoller::strandedClaimsFound, this, &Hoofdscherm::showBetweenScans,
            Qt::QueuedConnection);
}

void Hoofdscherm::showBetweenScans(const QString &text) {
    if (core_.poller.RVXBezig()) {
        // Checks again every 100 ms; the text is copied into the lambda so it outlives the signal.
        QTimer::singleShot(100, this, [this, text] { showBetweenScans(text); });
        return;
    }
    operator_.showInformation(text);
}

Hoofdscherm::~Hoofdscherm() = default;

QTabWidget &Hoofdscherm::pages() {
    return *ui_->PageControl1;
}

void Hoofdscherm::addPages(OperatorPort &operatorPort) {
    // Tabs are added in display order, index 0 to 5, and the tab widget takes ownership of each
    // page.
    auto *instellingen = new InstellingenPage(core_.settings);
    connect(instellingen, &InstellingenPage::testRequested, this, &Hoofdscherm::Button3Click);
    ui_->PageControl1->addTab(instellingen, QStringLiteral("Instellingen"));

    ui_->PageControl1->addTab(new ActivityLogView(core_.log), QStringLiteral("Logboek"));
    ui_->PageControl1->addTab(new ParametersPage(core_.settings, operatorPort), QStringLiteral("Parameters"));
    ui_->PageControl1->addTab(new VervoerderPage(core_.settings), QStringLiteral("Vervoerder"));
    ui_->PageControl1->addTab(new WagensPage(core_.settings), QStringLiteral("Wagens"));

    auto *update = new UpdatePage;
    connect(update, &UpdatePage::updateRequested, this, &Hoofdscherm::SpeedButton4Click);
    ui_->PageControl1->addTab(update, QStringLiteral("Updates"));
    // The window opens on Instellingen.
    ui_->PageControl1->setCurrentIndex(0);
}

void Hoofdscherm::connectCommands() {
    connect(ui_->Button4, &QPushButton::clicked, this, &Hoofdscherm::Button4Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &Hoofdscherm::Button5Click);
    connect(&tray_, &TrayIcon::updateRequested, this, &Hoofdscherm::SpeedButton4Click);
    connect(&tray_, &TrayIcon::detailsRequested, this, &Hoofdscherm::Details1Click);
    connect(&tray_, &TrayIcon::closeRequested, this, &Hoofdscherm::Sluirten1Click);
    connect(&tray_, &TrayIcon::restoreRequested, this, &Hoofdscherm::restoreFromTray);
}

// The fixed frame keeps its size and place; the placement restored from the settings file is left unused.
void Hoofdscherm::FormCreate() {
    const QString version = programVersion();
    setWindowTitle(mainWindowCaption(version));
    if (commands_.setUpdaterVersion)
        commands_.setUpdaterVersion(version);
    tray_.setToolTip(windowTitle());
}

void Hoofdscherm::showCentred() {
    const QRect available = screen()->availableGeometry();
    // Centres the window on the screen's available area. With 1920 by 1040 at the origin, the
    // centre is (959, 519), so the 762 by 524 window's top left goes to (578, 257).
    move(available.center() - QPoint(width() / 2, height() / 2));
    show();
}

WindowPlacement Hoofdscherm::placement() const {
    return placementOf(*this);
}

void Hoofdscherm::runCommand(const std::function<void()> &command) {
    // An empty command, one not wired in, is a no-op.
    if (!command)
        return;
    try {
        command();
    } catch (const std::exception &e) {
        // Only a std::exception is caught here; its message goes to the core's failure report, and
        // the window stays open.
        core_.reportFailure(messageOf(e));
    }
}

void Hoofdscherm::Button3Click() {
    runCommand(commands_.testDatabase);
}

void Hoofdscherm::Button4Click() {
    // The settings and the current placement are saved before hiding, while the placement is still
    // the visible one.
    core_.settingsFile.SaveSettings(core_.settings, placement());
    hideToTray();
    emit hiddenToTray();
}

void Hoofdscherm::Button5Click() {
    runCommand(commands_.closeDatabase);
    // The database command runs first; close() then leads to closeEvent and closeAccepted.
    close();
}

void Hoofdscherm::SpeedButton4Click() {
    runCommand(commands_.checkForUpdate);
}

void Hoofdscherm::Details1Click() {
    restoreFromTray();
}

void Hoofdscherm::Sluirten1Click() {
    close();
}

void Hoofdscherm::restoreFromTray() {
    // Once closed, the window only waits for a running scan to end; it does not come back.
    if (closed_)
        return;
    showNormal();
    raise();
    activateWindow();
}

// Without a notification area the window could not be brought back once hidden, so it is minimised.
void Hoofdscherm::hideToTray() {
    if (TrayIcon::available())
        hide();
    else
        showMinimized();
}

void Hoofdscherm::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Minimised by the system: off the taskbar into the tray, without a save.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon::available())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void Hoofdscherm::closeEvent(QCloseEvent *event) {
    event->accept();
    // Every close is accepted, but closeAccepted is emitted only for the first; later ones change
    // nothing.
    if (closed_)
        return;
    closed_ = true;
    emit closeAccepted();
}
