// Builds the gadget outline from its rectangles and ellipses and sets it as the window mask.
#include "ui/windowshape.h"

#include <QWidget>

namespace windowshape {

// Turns exclusive right and bottom corners into a width and height. For example, rect(14, 113,
// 525, 267) is a 511 by 154 box at 14, 113.
QRegion rectRegion(int left, int top, int right, int bottom)
{
    return QRegion(left, top, right - left, bottom - top);
}

// Takes the same corner convention, but fills only the ellipse inscribed in that box.
QRegion ellipseRegion(int left, int top, int right, int bottom)
{
    return QRegion(left, top, right - left, bottom - top, QRegion::Ellipse);
}

namespace {

// One recipe for both the mask and the painted rim, so the two never disagree.
template <typename Shape, typename Rect, typename Ellipse, typename Unite, typename Subtract>
Shape buildOutline(int s, int w, Rect rect, Ellipse ellipse, Unite unite, Subtract subtract)
{
    // Starts from the middle band and bites four circles out of its ends. The subtractions come
    // before any union, so they notch only the band and never the body pieces added afterwards.
    Shape shape = rect(14, 113, 525, 267);
    shape = subtract(shape, ellipse(-37, 101, 22, 160));
    shape = subtract(shape, ellipse(521, 100, 580, 159));
    shape = subtract(shape, ellipse(518, 218, 577, 277));
    shape = subtract(shape, ellipse(-37, 219, 22, 278));
    // s raises every bottom edge. With s = 90, this body rectangle ends at 456 instead of 546, and
    // the two lower corner ellipses move up by the same amount.
    shape = unite(shape, rect(60, 1, 483, 546 - s));
    shape = unite(shape, ellipse(1, 1, 136, 141));
    shape = unite(shape, ellipse(404, 1, 539, 141));
    shape = unite(shape, ellipse(404, 117, 539, 257));
    shape = unite(shape, ellipse(404, 237, 539, 377));
    shape = unite(shape, ellipse(1, 238, 136, 378));
    shape = unite(shape, ellipse(2, 119, 137, 259));
    shape = unite(shape, ellipse(2, 437 - s, 117, 552 - s));
    shape = unite(shape, ellipse(424, 437 - s, 539, 552 - s));
    // This is the only piece that follows the window's actual width; every other piece uses the
    // fixed 539-pixel design.
    shape = unite(shape, rect(0, 308, w, 496 - s));
    // The lower cap of a large ellipse: the part below y 371.
    shape = unite(shape, subtract(ellipse(-15, -94, 535, 456), rect(-15, -94, 537, 371)));
    return shape;
}

} // namespace

QRegion gadgetOutline(int compactShift, int widthPx)
{
    // Pixel regions are needed because setMask takes a QRegion.
    return buildOutline<QRegion>(
        compactShift, widthPx, rectRegion, ellipseRegion,
        [](const QRegion &a, const QRegion &b) { return a.united(b); },
        [](const QRegion &a, const QRegion &b) { return a.subtracted(b); });
}

QPainterPath gadgetOutlinePath(int compactShift, int widthPx)
{
    auto rect = [](int l, int t, int r, int b) {
        QPainterPath p;
        p.addRect(l, t, r - l, b - t);
        return p;
    };
    auto ellipse = [](int l, int t, int r, int b) {
        QPainterPath p;
        p.addEllipse(l, t, r - l, b - t);
        return p;
    };
    QPainterPath path = buildOutline<QPainterPath>(
        compactShift, widthPx, rect, ellipse,
        [](const QPainterPath &a, const QPainterPath &b) { return a.united(b); },
        [](const QPainterPath &a, const QPainterPath &b) { return a.subtracted(b); });
    // simplified() merges the overlapping pieces into one outline, so a stroked rim has no inner
    // seams.
    return path.simplified();
}

void applyWindowShape(QWidget &window, int compactShift)
{
    // Reads the current width, so it must run after the window is resized.
    window.setMask(gadgetOutline(compactShift, window.width()));
    window.update();
}

void applyPlainShape(QWidget &window)
{
    // A full rectangle mask replaces the outline, showing the whole window again.
    window.setMask(QRegion(0, 0, window.width(), window.height()));
    window.update();
}

} // namespace windowshape
