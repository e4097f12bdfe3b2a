#pragma once

#include "core/settings/settingsfile.h"
#include "gui/shellcommands.h"
#include "gui/trayicon.h"

#include <QWidget>

#include <memory>

class OperatorPort;
class QTabWidget;
struct BridgeCore;

namespace Ui {
class Hoofdscherm;
} // namespace Ui

// The main window: a fixed frame with the six pages over a bar of two buttons, and the tray icon. It
// wires the pages, the tray and the working parts together; the work itself is done elsewhere.
class Hoofdscherm : public QWidget {
    Q_OBJECT

public:
    static constexpr int clientWidth = 762;
    static constexpr int clientHeight = 524;

    // Builds the window with its pages and tray icon.
    Hoofdscherm(BridgeCore &core, OperatorPort &operatorPort, ShellCommands commands,
                QWidget *parent = nullptr);
    ~Hoofdscherm() override;

    // The window's part of the creation handler, once the settings are restored: the version in the
    // caption and the tray tooltip. A failure skips the rest of it.
    void FormCreate();
    void showCentred();
    WindowPlacement placement() const;

    TrayIcon &tray() { return tray_; }
    QTabWidget &pages();

    void Button3Click();      // "TEST"
    void Button4Click();      // "VERBERGEN NAAR TAAKBALK"
    void Button5Click();      // "SLUITEN"
    void SpeedButton4Click(); // "UPDATE CONTROLE", and the tray's "Update"
    void Details1Click();     // tray "Details"
    void Sluirten1Click();    // tray "Sluiten"
    void restoreFromTray();   // left double-click on the tray icon

signals:
    // A close request was accepted; the bridge dumps the log and saves the settings on it.
    void closeAccepted();
    // "VERBERGEN NAAR TAAKBALK" saved the settings and hid the window.
    void hiddenToTray();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // A box opened within a scan (where the scan lets the window handle its events) would hold the scan
    // up until the operator answers it: it waits until no scan runs.
    void showBetweenScans(const QString &text);
    void addPages(OperatorPort &operatorPort);
    void connectCommands();
    void hideToTray();
    // Runs a command of another part; a failure it raises goes to the failure handler.
    void runCommand(const std::function<void()> &command);

    std::unique_ptr<Ui::Hoofdscherm> ui_;
    BridgeCore &core_;
    OperatorPort &operator_;
    ShellCommands commands_;
    TrayIcon tray_;
    bool closed_ = false;
};
