// The queue's items as rows of a table: address, progress, state and Cancel. Rows are told to the
// view in one go when a hand-off adds them, and repainted one by one as their items change.
#include "downloader/downloaditemsmodel.h"

#include "downloader/downloadqueue.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>

namespace downloader {

namespace {

// Waiting and downloading are the states in which a row still has something to stop, so they
// decide whether the Cancel button is drawn and whether it has accessible text.
bool isActive(DownloadState state)
{
    return state == DownloadState::Waiting || state == DownloadState::Downloading;
}

} // namespace

// The model holds only a row count and reads every cell from the queue's list, so rows already in
// the queue when the model is made are taken in by the initialiser.
DownloadItemsModel::DownloadItemsModel(DownloadQueue &queue, QObject *parent)
    : QAbstractTableModel(parent)
    , m_queue(queue)
    , m_rows(int(queue.items().size()))
{
    connect(&m_queue, &DownloadQueue::itemsAdded, this, [this](int first, int last) {
        // The queue has already appended these rows; raising m_rows only between beginInsertRows
        // and endInsertRows keeps the count the view sees in step with the insertion notice (3
        // rows, then rows 3 to 7 added, gives m_rows 8).
        beginInsertRows({}, first, last);
        m_rows = last + 1;
        endInsertRows();
    });
    connect(&m_queue, &DownloadQueue::itemChanged, this, [this](int row) {
        // A change to a row not yet announced is dropped; an announced row is repainted across all
        // four columns, since the state text, bar and button all come from the same item.
        if (row < m_rows)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    });
}

int DownloadItemsModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : m_rows;
}

int DownloadItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DownloadItemsModel::data(const QModelIndex &index, int role) const
{
    // Rows the queue holds but the model has not announced answer nothing.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const DownloadItem &item = m_queue.items().at(index.row());
    switch (index.column()) {
    case AddressColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return item.address;
        break;
    case StateColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return item.stateText();
        break;
    case ProgressColumn:
        // The bar's fill: a done item gives 100, and a downloading item whose percent is still -1
        // gives 0.
        if (role == ProgressRole)
            return item.progress();
        // A download of unknown length asks for a busy bar rather than a bar stuck at 0.
        if (role == BusyRole)
            return item.state == DownloadState::Downloading && item.percent < 0;
        break;
    case CancelColumn:
        // The delegate draws the button only while this is true.
        if (role == CancelRole)
            return isActive(item.state);
        if (role == Qt::AccessibleTextRole && isActive(item.state))
            return QStringLiteral("Cancel");
        break;
    default:
        break;
    }
    // The breaks above fall through to here, so every column answers Qt::UserRole with the raw
    // state, which the delegate reads to grey out a refused row's bar.
    if (role == Qt::UserRole)
        return int(item.state);
    return {};
}

QVariant DownloadItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The Cancel column falls to the default case and gets an empty heading.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case AddressColumn:
        return QStringLiteral("Address");
    case ProgressColumn:
        return QStringLiteral("Progress");
    case StateColumn:
        return QStringLiteral("State");
    default:
        return QString();
    }
}

Qt::ItemFlags DownloadItemsModel::flags(const QModelIndex &index) const
{
    // Cells can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The cell's background and selection without any text: painting "no index" instead would show
// the text the delegate read for the cell painted before.
void DownloadRowDelegate::paintBackground(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The text and icon are taken out only after initStyleOption has filled them in, so the style
    // still draws the selection and background that match this index.
    cell.text.clear();
    cell.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    const QWidget *view = option.widget;
    (view ? view->style() : QApplication::style())
        ->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
}

void DownloadRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    if (index.column() == DownloadItemsModel::ProgressColumn) {
        paintBackground(painter, option, index);
        // The bar sits in the middle of its cell, with a margin, rather than filling it.
        QStyleOptionProgressBar bar;
        bar.initFrom(view);
        // The bar is at most 14 pixels high and keeps 2 pixels above and below: a 22-pixel cell
        // gives 14, a 16-pixel cell gives 12.
        const int height = qMin(14, option.rect.height() - 4);
        bar.rect = QRect(option.rect.left() + 4, option.rect.center().y() - height / 2 + 1,
            option.rect.width() - 8, height);
        const bool busy = index.data(DownloadItemsModel::BusyRole).toBool();
        bar.minimum = 0;
        // A range of 0 to 0 makes the style draw a busy indicator instead of a fill.
        bar.maximum = busy ? 0 : 100;
        bar.progress = busy ? 0 : index.data(DownloadItemsModel::ProgressRole).toInt();
        bar.textVisible = false;
        bar.state = QStyle::State_Horizontal;
        // Only refused rows are drawn with a disabled bar.
        if (index.data(Qt::UserRole).toInt() != int(DownloadState::Refused))
            bar.state |= QStyle::State_Enabled;
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, view);
        return;
    }
    if (index.column() == DownloadItemsModel::CancelColumn) {
        paintBackground(painter, option, index);
        // The background is painted before this check, so a selected row keeps its highlight even
        // where no button is drawn.
        if (!index.data(DownloadItemsModel::CancelRole).toBool())
            return;
        QStyleOptionButton button;
        button.initFrom(view);
        // The button sits 2 pixels in from each side of its cell and 1 pixel from the top and
        // bottom.
        button.rect = option.rect.adjusted(2, 1, -2, -1);
        button.text = QStringLiteral("Cancel");
        // The button is always drawn raised and enabled; the delegate only paints it and does not
        // react to the mouse.
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        style->drawControl(QStyle::CE_PushButton, &button, painter, view);
        return;
    }
    // The address and state columns keep the default painting of their display text.
    QStyledItemDelegate::paint(painter, option, index);
}

} // namespace downloader
