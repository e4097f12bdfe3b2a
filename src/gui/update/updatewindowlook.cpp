/*
 * Fixes a dialog's current size, paints it white with tooltip-coloured text, and centres it on the
 * free area of its screen.
 */
#include "gui/update/updatewindowlook.h"

#include <QDialog>
#include <QScreen>

void applyUpdateWindowLook(QDialog &window) {
    // This fixes the size the window has at this moment, so call it after setupUi.
    window.setFixedSize(window.size());
    window.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}
