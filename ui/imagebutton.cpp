// Image area widget: paints its picture over the skin and reports the mouse as the skin's buttons need.
#include "ui/imagebutton.h"

#include "ui/accessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ImageButton::ImageButton(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // Reached with Tab, not taken by a click: a click must leave the focus where the user typed.
    setFocusPolicy(Qt::TabFocus);
    accessibility::setRole(this, QAccessible::PushButton);
}

void ImageButton::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // A picture larger than the area shows whole, as on the original image controls.
    // Sizes in window pixels: a picture for a dense screen has more pixels of its own.
    const QSize size = picture.deviceIndependentSize().toSize();
    if (!picture.isNull() && (size.width() > width() || size.height() > height()))
        resize(qMax(width(), size.width()), qMax(height(), size.height()));
    // Shown at once, like a picture copied onto the control.
    repaint();
}

void ImageButton::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() && !hasFocus())
        return;
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
    if (hasFocus())
        accessibility::drawFocusMark(p, rect());
}

void ImageButton::keyPressEvent(QKeyEvent *event)
{
    // Space presses the focused button as a click does; Enter stays the window's default action.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier) {
        accessibility::clickCentre(this);
        return;
    }
    QWidget::keyPressEvent(event);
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
