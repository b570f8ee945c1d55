// The dotted frame that stands for the window while it is being dragged.
#include "ui/drag/dragoutline.h"

#include <QPainter>
#include <QPen>
#include <QRegion>

namespace drag {

DragOutline::DragOutline()
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
            | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("dragOutline"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void DragOutline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    // Dark dots on a light line: visible on any desktop, like an inverted focus frame.
    painter.setPen(QPen(Qt::white, 0));
    painter.drawRect(frame);
    QPen dots(Qt::black, 0);
    dots.setDashPattern({ 1, 1 });
    painter.setPen(dots);
    painter.drawRect(frame);
}

void DragOutline::resizeEvent(QResizeEvent *event)
{
    // Without a compositor a translucent window is painted opaque; the mask keeps the inside
    // see-through there too.
    const QRect all = rect();
    setMask(QRegion(all).subtracted(QRegion(all.adjusted(1, 1, -1, -1))));
    QWidget::resizeEvent(event);
}

} // namespace drag
