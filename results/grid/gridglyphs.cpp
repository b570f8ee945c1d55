// The icon-column artwork of the results grid, drawn in code: nine 12 x 12 glyphs, green on black.
#include "results/grid/gridglyphs.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <initializer_list>

namespace gridglyphs {

namespace {

const QColor kLit(0, 255, 0);
const QColor kDim(0, 112, 0);
const QColor kBlack(0, 0, 0);

// A 1-pixel frame inside the glyph cell, leaving a black pixel of margin on every side.
void frame(QPainter &p, QPoint o, const QColor &colour)
{
    p.fillRect(o.x() + 1, o.y() + 1, 10, 1, colour);
    p.fillRect(o.x() + 1, o.y() + 10, 10, 1, colour);
    p.fillRect(o.x() + 1, o.y() + 1, 1, 10, colour);
    p.fillRect(o.x() + 10, o.y() + 1, 1, 10, colour);
}

// The pressed looks are the normal ones lit up: a filled box with the sign cut out in black.
void pressedBox(QPainter &p, QPoint o)
{
    p.fillRect(o.x() + 1, o.y() + 1, 10, 10, kLit);
}

void plus(QPainter &p, QPoint o, const QColor &colour)
{
    p.fillRect(o.x() + 3, o.y() + 5, 6, 2, colour);
    p.fillRect(o.x() + 5, o.y() + 3, 2, 6, colour);
}

void minus(QPainter &p, QPoint o, const QColor &colour)
{
    p.fillRect(o.x() + 3, o.y() + 5, 6, 2, colour);
}

// Smooth strokes where the screen has pixels finer than the window's.
bool fine(const QPainter &p)
{
    return p.device()->devicePixelRatioF() > 1.0;
}

// A path through points offset by o, drawn antialiased.
template <typename Draw>
void smoothly(QPainter &p, QPoint o, std::initializer_list<QPointF> points, Draw draw)
{
    QPainterPath path;
    path.moveTo(o + *points.begin());
    for (auto pt = points.begin() + 1; pt != points.end(); ++pt)
        path.lineTo(o + *pt);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    draw(path);
    p.restore();
}

void tick(QPainter &p, QPoint o, const QColor &colour)
{
    if (fine(p)) {
        smoothly(p, o, { { 3.4, 5.8 }, { 5.4, 7.8 }, { 8.6, 3.2 } }, [&](const QPainterPath &path) {
            p.strokePath(path, QPen(colour, 1.7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        });
        return;
    }
    // A two-pixel-thick check mark, pixel by pixel so it stays crisp at this size.
    static const int pts[][2] = { { 3, 5 }, { 4, 6 }, { 5, 7 }, { 6, 6 }, { 7, 5 }, { 8, 4 }, { 8, 3 } };
    for (const auto &pt : pts)
        p.fillRect(o.x() + pt[0], o.y() + pt[1], 1, 2, colour);
}

void arrow(QPainter &p, QPoint o, const QColor &colour)
{
    // Shaft, then a head narrowing to the right.
    p.fillRect(o.x() + 2, o.y() + 5, 5, 2, colour);
    if (fine(p)) {
        smoothly(p, o, { { 6, 2 }, { 10, 6 }, { 6, 10 } }, [&](const QPainterPath &head) { p.fillPath(head, colour); });
        return;
    }
    p.fillRect(o.x() + 6, o.y() + 2, 1, 8, colour);
    p.fillRect(o.x() + 7, o.y() + 3, 1, 6, colour);
    p.fillRect(o.x() + 8, o.y() + 4, 1, 4, colour);
    p.fillRect(o.x() + 9, o.y() + 5, 1, 2, colour);
}

} // namespace

QRect glyphSource(SheetColumn column, int k, qreal devicePixelRatio)
{
    const QPoint o = glyphOrigin(column, k);
    return QRect(qRound(o.x() * devicePixelRatio), qRound(o.y() * devicePixelRatio),
        qRound(kGlyphSize * devicePixelRatio), qRound(kGlyphSize * devicePixelRatio));
}

QImage renderButtons(qreal devicePixelRatio)
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QImage sheet(qCeil(kSheetSize * dpr), qCeil(kSheetSize * dpr), QImage::Format_RGB32);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(kBlack);
    QPainter p(&sheet);

    // Check box: empty, pressed, checked.
    frame(p, glyphOrigin(CheckColumn, 1), kLit);
    pressedBox(p, glyphOrigin(CheckColumn, 2));
    frame(p, glyphOrigin(CheckColumn, 3), kLit);
    tick(p, glyphOrigin(CheckColumn, 3), kLit);

    // Open arrow: normal, pressed, normal.
    arrow(p, glyphOrigin(OpenColumn, 1), kLit);
    pressedBox(p, glyphOrigin(OpenColumn, 2));
    arrow(p, glyphOrigin(OpenColumn, 2), kBlack);
    arrow(p, glyphOrigin(OpenColumn, 3), kLit);

    // Expand: plus, pressed plus, minus.
    frame(p, glyphOrigin(ExpandColumn, 1), kDim);
    plus(p, glyphOrigin(ExpandColumn, 1), kLit);
    pressedBox(p, glyphOrigin(ExpandColumn, 2));
    plus(p, glyphOrigin(ExpandColumn, 2), kBlack);
    frame(p, glyphOrigin(ExpandColumn, 3), kDim);
    minus(p, glyphOrigin(ExpandColumn, 3), kLit);
    return sheet;
}

} // namespace gridglyphs
