/*
 * Records the primary screen's size and vertical logical DPI, left unset without a primary screen,
 * and the window frame's edges.
 */
#include "gui/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

WindowPlacement placementOf(const QWidget &window) {
    WindowPlacement placement;
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        placement.screen = primary->size();
        placement.pixelsPerInch = qRound(primary->logicalDotsPerInchY());
    }
    const QRect frame = window.frameGeometry();
    // Right is left plus width and bottom is top plus height: a 300x200 frame at 10,20 gives
    // 10,20,310,220.
    placement.normPos = {frame.left(), frame.top(), frame.left() + frame.width(),
                         frame.top() + frame.height()};
    return placement;
}
