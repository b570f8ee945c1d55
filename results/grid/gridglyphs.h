// The icon-column artwork of the results grid, drawn in code: nine 12 x 12 glyphs, green on black.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace gridglyphs {

constexpr int kGlyphSize = 12;
constexpr int kSheetSize = 3 * kGlyphSize;

// Sheet columns: check box (empty, pressed, checked), open arrow (normal, pressed, normal),
// expand (plus, pressed plus, minus). Glyph k (1..3) of a column lies at y = 12 * (k - 1).
enum SheetColumn { CheckColumn = 0, OpenColumn = 1, ExpandColumn = 2 };

// The 36 x 36 sheet (window pixels). At a device pixel ratio above 1 the sheet has the screen's
// pixels and the slanted strokes are drawn smooth instead of in whole window pixels.
QImage renderButtons(qreal devicePixelRatio = 1.0);

// Top-left corner of glyph k (1..3) of a sheet column.
constexpr QPoint glyphOrigin(SheetColumn column, int k)
{
    return QPoint(column * kGlyphSize, (k - 1) * kGlyphSize);
}

// Where glyph k (1..3) of a sheet column lies in the pixels of a sheet drawn at that ratio.
QRect glyphSource(SheetColumn column, int k, qreal devicePixelRatio);

} // namespace gridglyphs
