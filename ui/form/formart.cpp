// Artwork of the search form drawn in code.
#include "ui/form/formart.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace form {

namespace {

// Makes a transparent pixmap scaled by dpr but painted in logical units: a 10x12 size at dpr 2
// gives 20x24 device pixels.
QPixmap blank(QSize size, qreal dpr)
{
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QPixmap selectorPicture(QSize size, qreal devicePixelRatio)
{
    QPixmap pm = blank(size, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath arrow;
    // A right-pointing triangle, tip at mid-height; half-pixel insets keep the one-pixel pen
    // inside the picture.
    arrow.moveTo(0.5, 0.5);
    arrow.lineTo(w - 0.5, h / 2.0);
    arrow.lineTo(0.5, h - 0.5);
    arrow.closeSubpath();
    // Darker at the base, lighter toward the tip.
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0.0, QColor(0, 150, 0));
    fill.setColorAt(1.0, QColor(120, 255, 120));
    p.setPen(QPen(QColor(0, 255, 0), 1.0));
    p.setBrush(fill);
    p.drawPath(arrow);
    return pm;
}

} // namespace form
