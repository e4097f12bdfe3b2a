/*
 * Paints the program icon at 16, 32 and 64 pixels and gathers the three in one QIcon, from which
 * Qt picks the nearest size.
 */
#include "gui/programicon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    // Filled transparent first so the rounded corners show the background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf2, 0xb7, 0x05));
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // The text height is two fifths of the side in whole pixels: 16 gives 6, and 64 gives 25.
    font.setPixelSize(size * 2 / 5);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("RVX"));
    return pixmap;
}

} // namespace

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 64})
        icon.addPixmap(drawIcon(size));
    return icon;
}
