// Artwork of the search form drawn in code.
#include "ui/form/formart.h"

#include "ui/form/formtypes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace form {

namespace {

QPixmap blank(QSize size, qreal dpr)
{
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QPixmap ledPicture(int index, QSize size, qreal devicePixelRatio)
{
    QPixmap pm = blank(size, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const qreal h = size.height();

    // Dark glass plate with a faint green rim, so the lit button reads as a lamp behind glass.
    QLinearGradient plate(r.topLeft(), r.bottomLeft());
    plate.setColorAt(0.0, QColor(18, 70, 22));
    plate.setColorAt(0.5, QColor(6, 38, 10));
    plate.setColorAt(1.0, QColor(0, 18, 4));
    p.setPen(QPen(QColor(60, 200, 70), 1.0));
    p.setBrush(plate);
    p.drawRoundedRect(r, h * 0.3, h * 0.3);

    // The lamp: halo, body, hot spot.
    const QPointF c(h * 0.55, h / 2.0);
    const qreal lamp = h * 0.27;
    QRadialGradient halo(c, lamp * 2.4);
    halo.setColorAt(0.0, QColor(80, 255, 80, 170));
    halo.setColorAt(1.0, QColor(0, 255, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, lamp * 2.4, lamp * 2.4);
    QRadialGradient body(c - QPointF(lamp * 0.3, lamp * 0.3), lamp * 1.2);
    body.setColorAt(0.0, QColor(235, 255, 235));
    body.setColorAt(0.35, QColor(90, 255, 90));
    body.setColorAt(1.0, QColor(0, 120, 10));
    p.setBrush(body);
    p.drawEllipse(c, lamp, lamp);

    // Caption with its Alt letter underlined, lit green with a soft glow.
    const ButtonCaption caption = typeButtonCaption(index);
    const QString text = QString::fromLatin1(caption.text);
    if (!text.isEmpty()) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(qMax(6, qRound(h * 0.66)));
        f.setBold(true);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const qreal x = h * 1.3;
        const qreal y = (h - fm.height()) / 2.0 + fm.ascent();
        p.setPen(QColor(0, 255, 0, 60));
        for (const QPointF d : { QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1) })
            p.drawText(QPointF(x, y) + d, text);
        p.setPen(QColor(170, 255, 170));
        p.drawText(QPointF(x, y), text);
        if (caption.hotIndex >= 0 && caption.hotIndex < text.size()) {
            const qreal ux = x + fm.horizontalAdvance(text.left(caption.hotIndex));
            const qreal uw = fm.horizontalAdvance(text.at(caption.hotIndex));
            const qreal uy = y + fm.underlinePos();
            p.setPen(QPen(QColor(170, 255, 170), qMax(1.0, fm.lineWidth())));
            p.drawLine(QPointF(ux, uy), QPointF(ux + uw, uy));
        }
    }

    // Glass highlight over the upper half.
    QLinearGradient gloss(r.topLeft(), QPointF(r.left(), r.center().y()));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 45));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -r.height() / 2.0), h * 0.25, h * 0.25);
    return pm;
}

QPixmap selectorPicture(QSize size, qreal devicePixelRatio)
{
    QPixmap pm = blank(size, devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath arrow;
    arrow.moveTo(0.5, 0.5);
    arrow.lineTo(w - 0.5, h / 2.0);
    arrow.lineTo(0.5, h - 0.5);
    arrow.closeSubpath();
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0.0, QColor(0, 150, 0));
    fill.setColorAt(1.0, QColor(120, 255, 120));
    p.setPen(QPen(QColor(0, 255, 0), 1.0));
    p.setBrush(fill);
    p.drawPath(arrow);
    return pm;
}

} // namespace form
