// Moves a title-less window by dragging an outline from a strip along its top.
#include "ui/drag/windowdragger.h"

#include "platform/windowing.h"
#include "ui/drag/draggeometry.h"
#include "ui/drag/dragoutline.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

Q_LOGGING_CATEGORY(lcDrag, "trawlix.ui.drag")

namespace drag {

Qt::MouseButton primaryButton()
{
    return Qt::LeftButton;
}

// The event filter is installed only for a non-null strip; with a null strip the dragger never
// acts.
WindowDragger::WindowDragger(QWidget *strip, std::function<void()> afterMove, QObject *parent)
    : QObject(parent ? parent : strip)
    , m_strip(strip)
    , m_afterMove(std::move(afterMove))
    , m_watched(primaryButton())
{
    if (m_strip)
        m_strip->installEventFilter(this);
}

WindowDragger::~WindowDragger()
{
    // Cancelling hides the outline and gives the strip back its own mouse-tracking setting before
    // the filter goes.
    if (m_dragging)
        cancel();
    if (m_strip)
        m_strip->removeEventFilter(this);
}

void WindowDragger::setWatchedButton(Qt::MouseButton button)
{
    // A drag in progress is cancelled, since the release of the old button would no longer end it.
    if (m_dragging)
        cancel();
    m_watched = button;
}

QWidget *WindowDragger::outline() const
{
    return m_outline.get();
}

bool WindowDragger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_strip)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // A double-click press starts a drag too, so a quick second press still grabs the window. The
    // press is consumed in both branches.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != m_watched)
            return false;
        if (platform::compositorMovesWindows())
            handToCompositor();
        else
            begin(*mouse);
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The release may have gone elsewhere (another program took the pointer): the button is
        // up, so the drag ends here.
        if (!(mouse->buttons() & m_watched))
            finish(mouse->globalPosition().toPoint());
        else
            follow(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // While dragging, every release is consumed, even one of another button; outside a drag,
        // releases pass through.
        if (!m_dragging || mouse->button() != m_watched)
            return m_dragging;
        finish(mouse->globalPosition().toPoint());
        return true;
    }
    // A window hidden in mid-drag is not moved; its outline just disappears.
    case QEvent::Hide:
        if (m_dragging)
            cancel();
        return false;
    default:
        return false;
    }
}

void WindowDragger::begin(const QMouseEvent &press)
{
    if (m_dragging)
        cancel();
    m_window = m_strip->window();
    m_startFrame = m_window->frameGeometry();
    // The grab is the press point relative to the frame. For example, a frame at (100,50) pressed
    // at (130,60) gives a grab of (30,10).
    m_grab = press.globalPosition().toPoint() - m_startFrame.topLeft();
    m_dragging = true;
    // Moves without a button only reach a tracking widget; they tell a release that went
    // elsewhere.
    m_stripTracked = m_strip->hasMouseTracking();
    m_strip->setMouseTracking(true);

    // The outline window is made on the first drag and reused after that.
    if (!m_outline)
        m_outline = std::make_unique<DragOutline>();
    m_outlineAt = m_startFrame.topLeft();
    m_outline->setGeometry(m_startFrame);
    m_outline->show();
}

void WindowDragger::handToCompositor()
{
    QWidget *window = m_strip->window();
    QWindow *handle = window ? window->windowHandle() : nullptr;
    // The compositor takes the pointer until the button goes up; the program sees no moves.
    const bool accepted = handle && handle->startSystemMove();
    qCInfo(lcDrag) << (accepted ? "window move handed to the compositor"
                                : "the compositor took no window move");
    emit systemMoveRequested(accepted);
}

void WindowDragger::follow(QPoint globalPointer)
{
    // The pointer is made relative to the old frame, as draggedPosition expects. With grab (30,10)
    // and pointer (180,90), the relative point is (80,40), and the outline goes to
    // (100,50)+(50,30)=(150,80).
    const QRect place = outlineRect(m_startFrame, m_grab, globalPointer - m_startFrame.topLeft());
    if (place.topLeft() == m_outlineAt)
        return;
    m_outlineAt = place.topLeft();
    m_outline->move(m_outlineAt);
}

void WindowDragger::finish(QPoint globalPointer)
{
    // Cancel comes first, so the outline is hidden and tracking restored even when nothing moves.
    cancel();
    // m_window is a QPointer, so a window destroyed during the drag leaves it null and nothing is
    // moved.
    if (!m_window)
        return;
    const QPoint target
        = draggedPosition(m_startFrame.topLeft(), m_grab, globalPointer - m_startFrame.topLeft());
    // A release at the grab point moves nothing and skips afterMove.
    if (target == m_startFrame.topLeft())
        return;
    qCDebug(lcDrag) << "window dragged from" << m_startFrame.topLeft() << "to" << target;
    m_window->move(target);
    if (m_afterMove)
        m_afterMove();
}

void WindowDragger::cancel()
{
    m_dragging = false;
    if (m_strip)
        m_strip->setMouseTracking(m_stripTracked);
    if (m_outline)
        m_outline->hide();
}

} // namespace drag
