/*
 * Builds the tray icon with its menu, turns each menu item into a signal of its own, and turns a
 * double-click on the icon into restoreRequested. The tooltip and the menu's actions can be read
 * back, the actions by object name.
 */
#include "gui/trayicon.h"

#include "gui/programicon.h"

#include <QAction>
#include <QGuiApplication>

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent) {
    QAction *update = menu_.addAction(QStringLiteral("Update"), this, &TrayIcon::updateRequested);
    // action() finds an item by its object name, so any caller that finds these items by name
    // depends on these exact names.
    update->setObjectName(QStringLiteral("Update1"));
    QAction *details = menu_.addAction(QStringLiteral("Details"), this, &TrayIcon::detailsRequested);
    details->setObjectName(QStringLiteral("Details1"));
    menu_.addSeparator();
    QAction *close = menu_.addAction(QStringLiteral("Sluiten"), this, &TrayIcon::closeRequested);
    close->setObjectName(QStringLiteral("Sluirten1"));

    icon_.setIcon(programIcon());
    icon_.setToolTip(QStringLiteral("Vorta Dravel"));
    icon_.setContextMenu(&menu_);
    // Every activation reaches activated(), which acts on double-clicks only; single clicks and
    // context clicks are left to Qt.
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    // Qt puts the icon back by itself when the notification area is (re-)created. The offscreen platform
    // has none and never will.
    if (QGuiApplication::platformName() != QLatin1StringView("offscreen"))
        icon_.show();
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setToolTip(const QString &text) {
    icon_.setToolTip(text);
}

QString TrayIcon::toolTip() const {
    return icon_.toolTip();
}

QAction *TrayIcon::action(const QString &objectName) const {
    return menu_.findChild<QAction *>(objectName, Qt::FindDirectChildrenOnly);
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick)
        doubleClicked();
}
