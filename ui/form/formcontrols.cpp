// The small controls of the search form.
#include "ui/form/formcontrols.h"

#include "ui/accessibility.h"

#include <QKeyEvent>
#include <QPainter>

namespace form {

TypeButton::TypeButton(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    // Reached with Tab; a click keeps the focus in the field the user typed in.
    setFocusPolicy(Qt::TabFocus);
    // One lit button of eight: a screen reader hears a group of radio buttons.
    accessibility::setRole(this, QAccessible::RadioButton);
    accessibility::setChecked(this, false);
}

void TypeButton::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    accessibility::setChecked(this, isLit());
    update();
}

void TypeButton::keyPressEvent(QKeyEvent *event)
{
    // Space lights the focused button as a click does.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier) {
        accessibility::clickCentre(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TypeButton::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() && !hasFocus())
        return;
    QPainter p(this);
    // At its own size, over the skin's unlit caption: squeezing the taller LED picture into the
    // button drops a pixel row out of every letter.
    if (!m_picture.isNull())
        p.drawPixmap(QPoint(0, 0), m_picture);
    if (hasFocus())
        accessibility::drawFocusMark(p, rect());
}

FormLine::FormLine(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void FormLine::setLine(int x1, int x2, int y)
{
    m_x1 = x1;
    m_x2 = x2;
    m_y = y;
    // Room for the emphasised width, centred on y.
    setGeometry(qMin(x1, x2), y - 1, qAbs(x2 - x1) + 1, 3);
    update();
}

void FormLine::setBorderWidth(int width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    update();
}

void FormLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int top = m_borderWidth >= 3 ? 0 : 1;
    p.fillRect(QRect(0, top, width(), qMin(m_borderWidth, 3)), QColor(0, 255, 0));
}

FormField::FormField(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    document()->setDocumentMargin(1);
    viewport()->setMouseTracking(true);
    QPalette pal = palette();
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        pal.setColor(group, QPalette::Base, Qt::black);
        pal.setColor(group, QPalette::Window, Qt::black);
        pal.setColor(group, QPalette::Text, QColor(0, 255, 0));
        pal.setColor(group, QPalette::Highlight, QColor(0, 160, 0));
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    setPalette(pal);
}

void FormField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ControlModifier)) {
        // The window's default action (start the search) takes Enter.
        event->ignore();
        return;
    }
    if (enter) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    // Alt keys are the window's (type keys, Alt+F); they never type into a field.
    if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace form
