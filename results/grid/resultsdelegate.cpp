// Paints a results row from its roles.
#include "results/grid/resultsdelegate.h"

#include "results/grid/gridglyphs.h"
#include "results/resultsmodel.h"

#include <QPainter>
#include <QWidget>

namespace {

const QColor kBackground(0, 0, 0);
const QColor kOpened(255, 255, 0); // an opened result's text and bar
constexpr int kOpenedBarWidth = 3;

} // namespace

ResultsDelegate::ResultsDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_sheet(gridglyphs::renderButtons(1.0))
{ }

ResultsDelegate::Zone ResultsDelegate::zoneAt(int yInRow)
{
    const int zone = yInRow / kZoneHeight;
    return zone >= CheckZone && zone <= ExpandZone ? Zone(zone) : NoZone;
}

int ResultsDelegate::rowHeight(const QModelIndex &index)
{
    if (index.data(ResultsModel::AdHiddenRole).toBool())
        return 0;
    const QImage ad = index.data(ResultsModel::AdPictureRole).value<QImage>();
    if (!ad.isNull())
        return ad.height() + kAdMargin;
    return index.data(ResultsModel::ExpandedRole).toBool() ? kExpandedRowHeight : kRowHeight;
}

QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), rowHeight(index));
}

void ResultsDelegate::setPressed(int row, Zone zone)
{
    m_pressedRow = row;
    m_pressedZone = zone;
}

ResultsDelegate::Glyphs ResultsDelegate::glyphs(const QModelIndex &index) const
{
    const bool pressedRow = index.row() == m_pressedRow;
    Glyphs g;
    if (!index.data(ResultsModel::LinkRole).toString().isEmpty())
        g.open = pressedRow && m_pressedZone == OpenZone ? 2 : 1;
    if (pressedRow && m_pressedZone == ExpandZone)
        g.expand = 2;
    else
        g.expand = index.data(ResultsModel::ExpandedRole).toBool() ? 3 : 1;
    if (index.data(ResultsModel::CheckableRole).toBool()) {
        if (pressedRow && m_pressedZone == CheckZone)
            g.check = 2;
        else
            g.check = index.data(ResultsModel::CheckedRole).toBool() ? 3 : 1;
    }
    return g;
}

void ResultsDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == ResultsModel::IconColumn)
        paintIcons(painter, option.rect, index);
    else
        paintText(painter, option, index);
}

void ResultsDelegate::paintIcons(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    using gridglyphs::glyphSource;
    // The icon cell stays black under its glyphs; a row shorter than the glyphs (the
    // advertisement's) shows only their top.
    painter->fillRect(rect, kBackground);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (!qFuzzyCompare(m_sheet.devicePixelRatio(), dpr))
        m_sheet = gridglyphs::renderButtons(dpr);
    const Glyphs g = glyphs(index);
    const QSizeF size(gridglyphs::kGlyphSize, gridglyphs::kGlyphSize);
    const QPointF at = rect.topLeft();
    painter->save();
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Zone 0 holds the check box, zone 1 the open arrow, zone 2 the expand sign.
    if (g.check != 0)
        painter->drawImage(
            QRectF(at + QPointF(1, 1), size), m_sheet, glyphSource(gridglyphs::CheckColumn, g.check, dpr));
    if (g.open != 0)
        painter->drawImage(
            QRectF(at + QPointF(1, 16), size), m_sheet, glyphSource(gridglyphs::OpenColumn, g.open, dpr));
    if (g.expand != 0)
        painter->drawImage(
            QRectF(at + QPointF(1, 31), size), m_sheet, glyphSource(gridglyphs::ExpandColumn, g.expand, dpr));
    painter->restore();
}

void ResultsDelegate::paintText(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    const bool opened = index.data(ResultsModel::OpenedRole).toBool();
    if (opened)
        opt.palette.setBrush(QPalette::HighlightedText, kOpened);
    const QWidget *widget = option.widget;
    if (QStyle *style = widget ? widget->style() : nullptr) {
        // The cell's background across its width, then the text right of the opened bar's place,
        // so that the bar never covers a letter.
        QStyleOptionViewItem back = opt;
        back.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &back, painter, widget);
        QStyleOptionViewItem text = opt;
        text.rect.setLeft(text.rect.left() + kOpenedBarWidth + 1);
        text.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
        text.backgroundBrush = QBrush();
        if (opened)
            text.palette.setBrush(QPalette::Text, kOpened);
        style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
    }

    const QImage ad = index.data(ResultsModel::AdPictureRole).value<QImage>();
    if (!ad.isNull()) {
        painter->save();
        painter->setClipRect(option.rect);
        // The advertisement has the pixels its server sent: on a dense screen each becomes a
        // block of the screen's pixels, never a blur.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(option.rect.topLeft(), ad);
        painter->restore();
    }
    // Yellow text alone is lost on a picture row; the bar shows on every row.
    if (opened)
        painter->fillRect(
            QRect(option.rect.left(), option.rect.top(), kOpenedBarWidth, option.rect.height()), kOpened);
}
