// The animation layer: paints the current frame over the skin without taking any input.
#include "ui/anim/figureoverlay.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace anim {

FigureOverlay::FigureOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("figureOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    show();
}

void FigureOverlay::showFrame(const QImage &frame, QPoint topLeft)
{
    const QRect old = hasFrame() ? frameRect() : QRect();
    m_frame = frame;
    m_pos = topLeft;
    // Frames are drawn above whatever the window has put on top since the last one.
    raise();
    update(old | frameRect());
}

void FigureOverlay::clearFrame()
{
    if (!hasFrame())
        return;
    const QRect old = frameRect();
    m_frame = QImage();
    update(old);
}

void FigureOverlay::paintEvent(QPaintEvent *event)
{
    if (!hasFrame())
        return;
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawImage(m_pos, m_frame);
}

bool FigureOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace anim
