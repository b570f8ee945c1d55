// The gadget's outline: rectangles and ellipses combined into the window's mask.
#pragma once

#include <QPainterPath>
#include <QRegion>
#include <QSize>

class QWidget;

namespace windowshape {

// Rectangle from left/top up to, not including, right/bottom.
QRegion rectRegion(int left, int top, int right, int bottom);
// Ellipse filling the box left..right, top..bottom (right and bottom excluded).
QRegion ellipseRegion(int left, int top, int right, int bottom);

// The outline for a window of widthPx pixels with compactShift pixels taken off the bottom.
QRegion gadgetOutline(int compactShift, int widthPx);
// The same outline as a smooth path, for painting the skin's rim.
QPainterPath gadgetOutlinePath(int compactShift, int widthPx);

// Cut the window to the outline, or to its plain rectangle while it is minimised.
void applyWindowShape(QWidget &window, int compactShift);
void applyPlainShape(QWidget &window);

} // namespace windowshape
