// Where a dragged window and its outline go for a pointer position.
#include "ui/drag/draggeometry.h"

namespace drag {

QPoint draggedPosition(QPoint windowPos, QPoint grabPoint, QPoint pointer)
{
    return windowPos + (pointer - grabPoint);
}

QRect outlineRect(const QRect &windowFrame, QPoint grabPoint, QPoint pointer)
{
    return QRect(draggedPosition(windowFrame.topLeft(), grabPoint, pointer), windowFrame.size());
}

} // namespace drag
