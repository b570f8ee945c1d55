// Paints a results row from its roles: in the icon cell the check box, the open arrow and the
// expand sign, in the text cell the lines, the advertisement picture and the opened bar; and
// tells which of the icon cell's zones a point is in.
#pragma once

#include <QImage>
#include <QStyledItemDelegate>

class ResultsDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50; // pixels, a collapsed row
    static constexpr int kExpandedRowHeight = 3 * kRowHeight + 2;
    static constexpr int kZoneHeight = 15; // pixels, each of the icon cell's three zones
    static constexpr int kAdMargin = 5; // pixels added below the advertisement picture

    // The icon cell's zones, top to bottom.
    enum Zone { NoZone = -1, CheckZone = 0, OpenZone = 1, ExpandZone = 2 };

    // Glyph numbers: 0 none; open 1 normal, 2 pressed; expand 1 plus, 2 pressed, 3 minus;
    // check 1 empty, 2 pressed, 3 checked (none on a row that cannot be checked).
    struct Glyphs {
        int open = 0;
        int expand = 0;
        int check = 0;
    };

    explicit ResultsDelegate(QObject *parent = nullptr);

    // The zone of the icon cell that holds y, counted from the top of the row.
    static Zone zoneAt(int yInRow);
    // The height a row takes: an advertisement its picture's, an expanded result three rows.
    static int rowHeight(const QModelIndex &index);

    // The press under way in the icon cell: it shows its glyph pressed while armed.
    void setPressed(int row, Zone zone);
    Glyphs glyphs(const QModelIndex &index) const;
    // The glyph sheet, drawn for the last screen density painted on.
    const QImage &glyphSheet() const { return m_sheet; }

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintIcons(QPainter *painter, const QRect &rect, const QModelIndex &index) const;
    void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    mutable QImage m_sheet;
    int m_pressedRow = -1;
    Zone m_pressedZone = NoZone;
};
