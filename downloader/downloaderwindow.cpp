// The downloader's small window: a row per item (address, progress, state, Cancel), the overall
// progress, the summary line and the buttons. It shows the queue; the queue does the work.
#include "downloader/downloaderwindow.h"

#include "downloader/downloadqueue.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace downloader {

namespace {

enum Column { AddressColumn, ProgressColumn, StateColumn, CancelColumn, ColumnCount };

// The gadget's colours: bright green on black, messages in white on dark green.
const char *const kLook = R"(
QWidget { background: black; color: rgb(0, 255, 0); font-family: Arial; font-size: 9pt; }
QTableWidget { gridline-color: rgb(0, 72, 0); border: 1px solid rgb(0, 128, 0); }
QHeaderView::section { background: rgb(0, 40, 0); color: rgb(0, 255, 0); border: none; padding: 2px 4px; }
QProgressBar { border: 1px solid rgb(0, 128, 0); background: black; color: rgb(0, 255, 0);
               text-align: center; max-height: 14px; }
QProgressBar::chunk { background: rgb(0, 150, 0); }
QPushButton { background: rgb(0, 32, 0); border: 1px solid rgb(0, 160, 0); padding: 3px 12px; }
QPushButton:hover { background: rgb(0, 72, 0); }
QPushButton:pressed { background: rgb(0, 128, 0); color: black; }
QPushButton:disabled { color: rgb(0, 96, 0); border-color: rgb(0, 64, 0); }
QLabel#message { background: rgb(0, 128, 0); color: white; font-weight: bold; padding: 4px; }
QScrollBar { background: rgb(0, 24, 0); }
)";

bool isActive(DownloadState state)
{
    return state == DownloadState::Waiting || state == DownloadState::Downloading;
}

QTableWidgetItem *textCell(const QString &text)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled);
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
    m_items->setSelectionMode(QAbstractItemView::NoSelection);
    m_items->setFocusPolicy(Qt::NoFocus);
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
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setTextFormat(Qt::PlainText);

    m_cancelAll = new QPushButton(QStringLiteral("Cancel all"), this);
    m_cancelAll->setObjectName(QStringLiteral("cancelAll"));
    m_retryFailed = new QPushButton(QStringLiteral("Retry failed"), this);
    m_retryFailed->setObjectName(QStringLiteral("retryFailed"));
    m_openFolder = new QPushButton(QStringLiteral("Open folder"), this);
    m_openFolder->setObjectName(QStringLiteral("openFolder"));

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
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [this, index] { m_queue.cancel(index); });
    m_items->setCellWidget(index, CancelColumn, cancel);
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
    if (auto *cancel = qobject_cast<QPushButton *>(m_items->cellWidget(index, CancelColumn)))
        cancel->setEnabled(isActive(item.state));
}

void DownloaderWindow::updateTotals()
{
    m_overall->setValue(m_queue.overallProgress());
    m_summary->setText(m_queue.summary());
    m_cancelAll->setEnabled(!m_queue.isIdle());
    m_retryFailed->setEnabled(m_queue.count(DownloadState::Failed) > 0);
}

} // namespace downloader
