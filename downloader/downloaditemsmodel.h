// The queue's items as rows of a table: address, progress, state and Cancel. Rows are told to the
// view in one go when a hand-off adds them, and repainted one by one as their items change.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

namespace downloader {

class DownloadQueue;

class DownloadItemsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { AddressColumn, ProgressColumn, StateColumn, CancelColumn, ColumnCount };
    enum Role {
        ProgressRole = Qt::UserRole + 1, // 0 to 100
        BusyRole, // a file of unknown length arrives: a busy bar rather than a still one
        CancelRole, // the row still has something to stop
    };

    explicit DownloadItemsModel(DownloadQueue &queue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    DownloadQueue &m_queue;
    int m_rows = 0;
};

// Paints the progress bar and the Cancel button of a row; a click on the button is the view's.
class DownloadRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintBackground(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

} // namespace downloader
