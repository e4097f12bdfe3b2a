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

    // Builds the window. While it is built the poller's timer starts counting, the tray icon appears and
    // the settings file is read into memory.
    Hoofdscherm(BridgeCore &core, OperatorPort &operatorPort, ShellCommands commands,
                QWidget *parent = nullptr);
    ~Hoofdscherm() override;

    // The creation handler: working folders, restored settings, version in the caption and tray tooltip.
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
    // A close request was accepted: the log was dumped and the settings saved.
    void closeAccepted();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void addPages(OperatorPort &operatorPort);
    void connectCommands();
    void hideToTray();
    // Runs a command of another part; a failure it raises goes to the failure handler.
    void runCommand(const std::function<void()> &command);

    std::unique_ptr<Ui::Hoofdscherm> ui_;
    BridgeCore &core_;
    ShellCommands commands_;
    TrayIcon tray_;
    bool closed_ = false;
};
