// The dotted frame that stands for the window while it is being dragged.
#pragma once

#include <QWidget>

namespace drag {

// A frameless, see-through top-level window that draws only a one-pixel dotted rectangle along
// its edge. It takes no input and no focus, so the press that started the drag keeps its grab.
class DragOutline final : public QWidget
{
    Q_OBJECT
public:
    DragOutline();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace drag
