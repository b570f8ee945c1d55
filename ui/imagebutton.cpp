// Image area widget: paints its picture over the skin and reports the mouse as the skin's buttons need.
#include "ui/imagebutton.h"

#include <QMouseEvent>
#include <QPainter>

ImageButton::ImageButton(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ImageButton::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // A picture larger than the area shows whole, as on the original image controls.
    if (!picture.isNull() && (picture.width() > width() || picture.height() > height()))
        resize(qMax(width(), picture.width()), qMax(height(), picture.height()));
    // Shown at once, like a picture copied onto the control.
    repaint();
}

void ImageButton::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void ImageButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_leftDown = true;
    emit mouseDown(event->button(), event->position().toPoint());
}

void ImageButton::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->buttons(), event->position().toPoint());
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    emit mouseUp(event->button(), pos);
    if (event->button() == Qt::LeftButton && m_leftDown) {
        m_leftDown = false;
        if (rect().contains(pos))
            emit clicked();
    }
}
