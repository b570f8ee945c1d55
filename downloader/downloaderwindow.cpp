// The downloader's small window: a row per item (address, progress, state, Cancel), the overall
// progress, the summary line and the buttons. It shows the queue; the queue does the work.
#include "downloader/downloaderwindow.h"

#include "downloader/downloadqueue.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace downloader {

namespace {

enum Column { AddressColumn, ProgressColumn, StateColumn, CancelColumn, ColumnCount };

// The gadget's colours: bright green on black, messages in white on dark green.
const char *const kLook = R"(
QWidget { background: black; color: rgb(0, 255, 0); font-family: Arial; font-size: 9pt; }
QTableWidget { gridline-color: rgb(0, 72, 0); border: 1px solid rgb(0, 128, 0); outline: 0; }
QHeaderView::section { background: rgb(0, 40, 0); color: rgb(0, 255, 0); border: none; padding: 2px 4px; }
QProgressBar { border: 1px solid rgb(0, 128, 0); background: black; color: rgb(0, 255, 0);
               text-align: center; max-height: 14px; }
QProgressBar::chunk { background: rgb(0, 150, 0); }
QPushButton { background: rgb(0, 32, 0); border: 1px solid rgb(0, 160, 0); padding: 3px 12px; }
QPushButton:hover { background: rgb(0, 72, 0); }
QPushButton:pressed { background: rgb(0, 128, 0); color: black; }
QPushButton:disabled { color: rgb(0, 96, 0); border-color: rgb(0, 64, 0); }
QLabel#message { background: rgb(0, 128, 0); color: white; font-weight: bold; padding: 4px; }
QTableWidget::item:focus { background: black; }
QTableWidget::item:selected { background: rgb(0, 72, 0); color: rgb(0, 255, 0); }
QProgressBar#overall[outcome="unsaved"] { color: white; border-color: rgb(220, 0, 0); }
QProgressBar#overall[outcome="unsaved"]::chunk { background: rgb(160, 0, 0); }
QLabel#summary[outcome="unsaved"] { color: rgb(255, 120, 120); font-weight: bold; }
QMenu { border: 1px solid rgb(0, 160, 0); }
QMenu::item { padding: 3px 16px; }
QMenu::item:selected { background: rgb(0, 72, 0); }
QMenu::item:disabled { color: rgb(0, 96, 0); }
QScrollBar { background: rgb(0, 24, 0); }
)";

bool isActive(DownloadState state)
{
    return state == DownloadState::Waiting || state == DownloadState::Downloading;
}

QTableWidgetItem *textCell(const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell->setToolTip(text);
    return cell;
}

} // namespace

DownloaderWindow::DownloaderWindow(DownloadQueue &queue, QWidget *parent)
    : QWidget(parent)
    , m_queue(queue)
{
    setObjectName(QStringLiteral("downloaderWindow"));
    setWindowTitle(QStringLiteral("Trawlix Downloader"));
    setStyleSheet(QString::fromLatin1(kLook));
    resize(780, 320);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->hide();

    m_items = new QTableWidget(0, ColumnCount, this);
    m_items->setObjectName(QStringLiteral("items"));
    m_items->setHorizontalHeaderLabels(
        { QStringLiteral("Address"), QStringLiteral("Progress"), QStringLiteral("State"), QString() });
    m_items->verticalHeader()->hide();
    // A row is picked to open its saved copy with Enter or the row menu.
    m_items->setSelectionMode(QAbstractItemView::SingleSelection);
    m_items->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_items->setContextMenuPolicy(Qt::CustomContextMenu);
    m_items->setWordWrap(false);
    m_items->setTextElideMode(Qt::ElideMiddle);
    QHeaderView *header = m_items->horizontalHeader();
    header->setSectionResizeMode(AddressColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ProgressColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(StateColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(CancelColumn, QHeaderView::Fixed);
    m_items->setColumnWidth(ProgressColumn, 100);
    m_items->setColumnWidth(StateColumn, 330);
    m_items->setColumnWidth(CancelColumn, 72);

    m_overall = new QProgressBar(this);
    m_overall->setObjectName(QStringLiteral("overall"));
    m_overall->setRange(0, 100);
    m_overall->setProperty("outcome", QStringLiteral("plain"));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setTextFormat(Qt::PlainText);

    m_cancelAll = new QPushButton(QStringLiteral("Cancel all"), this);
    m_cancelAll->setObjectName(QStringLiteral("cancelAll"));
    m_retryFailed = new QPushButton(QStringLiteral("Retry failed"), this);
    m_retryFailed->setObjectName(QStringLiteral("retryFailed"));
    m_openFolder = new QPushButton(QStringLiteral("Open folder"), this);
    m_openFolder->setObjectName(QStringLiteral("openFolder"));

    m_rowMenu = new QMenu(this);
    m_rowMenu->setObjectName(QStringLiteral("rowMenu"));
    m_openRow = m_rowMenu->addAction(QStringLiteral("Open"));
    m_openRow->setObjectName(QStringLiteral("openRow"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_summary, 1);
    buttons->addWidget(m_cancelAll);
    buttons->addWidget(m_retryFailed);
    buttons->addWidget(m_openFolder);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_message);
    layout->addWidget(m_items, 1);
    layout->addWidget(m_overall);
    layout->addLayout(buttons);

    connect(m_cancelAll, &QPushButton::clicked, &m_queue, &DownloadQueue::cancelAll);
    connect(m_retryFailed, &QPushButton::clicked, &m_queue, &DownloadQueue::retryFailed);
    connect(m_openFolder, &QPushButton::clicked, this, &DownloaderWindow::openFolderRequested);
    // Enter and a double-click both activate a row.
    connect(
        m_items, &QTableWidget::activated, this, [this](const QModelIndex &index) { openRow(index.row()); });
    connect(m_items, &QTableWidget::customContextMenuRequested, this, &DownloaderWindow::showRowMenu);
    connect(m_openRow, &QAction::triggered, this, [this] { openRow(m_menuRow); });
    connect(&m_queue, &DownloadQueue::itemAdded, this, &DownloaderWindow::addRow);
    connect(&m_queue, &DownloadQueue::itemChanged, this, &DownloaderWindow::updateRow);
    connect(&m_queue, &DownloadQueue::progressChanged, this, &DownloaderWindow::updateTotals);

    for (int i = 0; i < m_queue.items().size(); ++i)
        addRow(i);
    updateTotals();
}

void DownloaderWindow::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

QString DownloaderWindow::message() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

void DownloaderWindow::addRow(int index)
{
    if (m_items->rowCount() <= index)
        m_items->setRowCount(index + 1);
    m_items->setItem(index, AddressColumn, textCell(m_queue.items().at(index).address));
    m_items->setItem(index, StateColumn, textCell(QString()));
    // The bar sits in the middle of its cell, with a margin, rather than filling it.
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(4, 0, 4, 0);
    auto *bar = new QProgressBar(holder);
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    holderLayout->addWidget(bar, 0, Qt::AlignVCenter);
    m_items->setCellWidget(index, ProgressColumn, holder);
    updateRow(index);
    m_items->scrollToItem(m_items->item(index, AddressColumn));
}

void DownloaderWindow::updateRow(int index)
{
    if (index >= m_items->rowCount())
        return;
    const DownloadItem &item = m_queue.items().at(index);
    const QString state = item.stateText();
    if (QTableWidgetItem *cell = m_items->item(index, StateColumn); cell && cell->text() != state) {
        cell->setText(state);
        cell->setToolTip(state);
    }
    if (auto *bar = m_items->cellWidget(index, ProgressColumn)->findChild<QProgressBar *>()) {
        // A file of unknown length shows a busy bar rather than a still one.
        const bool unknown = item.state == DownloadState::Downloading && item.percent < 0;
        bar->setRange(0, unknown ? 0 : 100);
        if (!unknown)
            bar->setValue(item.progress());
        bar->setEnabled(item.state != DownloadState::Refused);
    }
    // Only a row that still has something to stop offers Cancel; a retried row gets it back.
    QWidget *cancel = m_items->cellWidget(index, CancelColumn);
    if (isActive(item.state) && !cancel) {
        auto *button = new QPushButton(QStringLiteral("Cancel"));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, index] { m_queue.cancel(index); });
        m_items->setCellWidget(index, CancelColumn, button);
    } else if (!isActive(item.state) && cancel) {
        m_items->removeCellWidget(index, CancelColumn);
    }
}

bool DownloaderWindow::canOpen(int index) const
{
    if (index < 0 || index >= m_queue.items().size())
        return false;
    const DownloadItem &item = m_queue.items().at(index);
    return item.state == DownloadState::Done && !item.savedPage.isEmpty();
}

void DownloaderWindow::openRow(int index)
{
    if (canOpen(index))
        emit openItemRequested(index);
}

void DownloaderWindow::showRowMenu(const QPoint &pos)
{
    const QModelIndex index = m_items->indexAt(pos);
    if (!index.isValid())
        return;
    m_menuRow = index.row();
    m_items->selectRow(m_menuRow);
    m_openRow->setEnabled(canOpen(m_menuRow));
    m_rowMenu->popup(m_items->viewport()->mapToGlobal(pos));
}

void DownloaderWindow::updateTotals()
{
    m_overall->setValue(m_queue.overallProgress());
    // A full bar alone would say "all is well": a run that left pages unsaved says so, in red.
    const int unsaved = m_queue.unsavedCount();
    const bool unsavedLook = m_queue.isIdle() && unsaved > 0;
    m_overall->setFormat(unsavedLook
            ? QStringLiteral("%1 of %2 not saved").arg(unsaved).arg(m_queue.items().size())
            : QStringLiteral("%p%"));
    const QString outcome = unsavedLook ? QStringLiteral("unsaved") : QStringLiteral("plain");
    for (QWidget *w : { static_cast<QWidget *>(m_overall), static_cast<QWidget *>(m_summary) }) {
        if (w->property("outcome").toString() != outcome) {
            w->setProperty("outcome", outcome);
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
    }
    m_summary->setText(m_queue.summary());
    m_cancelAll->setEnabled(!m_queue.isIdle());
    m_retryFailed->setEnabled(m_queue.count(DownloadState::Failed) > 0);
}

} // namespace downloader
