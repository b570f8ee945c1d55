// Where a dragged window and its outline go for a pointer position; QtCore only.
#pragma once

#include <QPoint>
#include <QRect>

namespace drag {

// The window's new top-left when the pointer, grabbed at grabPoint, is now at pointer. Both points
// are relative to the window at its old place (windowPos), so the grab point stays under the
// pointer. Pixels; the arithmetic is the same in twips.
QPoint draggedPosition(QPoint windowPos, QPoint grabPoint, QPoint pointer);

// The outline for the same pointer: the window's frame, at the place it would move to.
QRect outlineRect(const QRect &windowFrame, QPoint grabPoint, QPoint pointer);

} // namespace drag
