#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;

// The icon in the notification area with its menu "Update", "Details", a separator and "Sluiten". It
// stays from start to end, whether the window is shown or hidden.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent = nullptr);

    static bool available();
    void setToolTip(const QString &text);
    QString toolTip() const;
    // Where the icon sits on the screen; empty where the desktop does not tell.
    QRect geometry() const { return icon_.geometry(); }
    QMenu &menu() { return menu_; }
    QAction *action(const QString &objectName) const;

    // A left double-click on the icon.
    void doubleClicked() { emit restoreRequested(); }

signals:
    void restoreRequested();
    void updateRequested();
    void detailsRequested();
    void closeRequested();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QMenu menu_;
    QSystemTrayIcon icon_;
};
