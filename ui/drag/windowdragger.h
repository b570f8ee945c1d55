// Moves a title-less window by dragging an outline from a strip along its top.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

class QMouseEvent;
class QWidget;

namespace drag {

class DragOutline;

// The primary mouse button as Qt reports it. The desktop applies a left-handed swap before the
// press reaches the program (X11 pointer mapping, libinput's left-handed mode, Windows' logical
// buttons), so the primary button always arrives as the left one.
Qt::MouseButton primaryButton();

// Watches a strip widget of a window: pressing the watched button on it shows an outline of the
// window that follows the pointer; releasing moves the window there and calls afterMove. A press
// and release at the same place moves nothing; other buttons pass through untouched. Where the
// compositor places windows (Wayland) the press hands the move to the compositor instead: there
// is no outline, and afterMove is not called, as nobody learns where the window went.
class WindowDragger final : public QObject
{
    Q_OBJECT
public:
    // The dragged window is strip->window(). The dragger is a child of the strip unless parent
    // says otherwise.
    explicit WindowDragger(QWidget *strip, std::function<void()> afterMove = {}, QObject *parent = nullptr);
    ~WindowDragger() override;

    // Called after every drag that moved the window.
    void setAfterMove(std::function<void()> afterMove) { m_afterMove = std::move(afterMove); }

    Qt::MouseButton watchedButton() const { return m_watched; }
    void setWatchedButton(Qt::MouseButton button);

    bool isDragging() const { return m_dragging; }
    // The outline window; exists once a drag has started.
    QWidget *outline() const;

signals:
    // A press on the strip asked the compositor to move the window; accepted tells whether the
    // request went out (it does not without a pointer the compositor knows).
    void systemMoveRequested(bool accepted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void begin(const QMouseEvent &press);
    void handToCompositor();
    void follow(QPoint globalPointer);
    void finish(QPoint globalPointer);
    void cancel();

    QPointer<QWidget> m_strip;
    QPointer<QWidget> m_window;
    std::function<void()> m_afterMove;
    Qt::MouseButton m_watched;
    std::unique_ptr<DragOutline> m_outline;

    // One drag: where the window stood, where it was grabbed (relative to it), the outline shown.
    bool m_dragging = false;
    bool m_stripTracked = false;
    QRect m_startFrame;
    QPoint m_grab;
    QPoint m_outlineAt;
};

} // namespace drag
