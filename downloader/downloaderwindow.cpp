// The downloader's small window: a row per item (address, progress, state, Cancel), the overall
// progress, the summary line and the buttons. It shows the queue; the queue does the work.
#include "downloader/downloaderwindow.h"

#include "downloader/downloaderlog.h"
#include "downloader/downloaditemsmodel.h"
#include "downloader/downloadqueue.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace downloader {

namespace {

using Column = DownloadItemsModel::Column;
// Short names for the model's column numbers, so the header and table calls below read as column
// names.
constexpr Column AddressColumn = DownloadItemsModel::AddressColumn;
constexpr Column ProgressColumn = DownloadItemsModel::ProgressColumn;
constexpr Column StateColumn = DownloadItemsModel::StateColumn;
constexpr Column CancelColumn = DownloadItemsModel::CancelColumn;

// The gadget's colours: bright green on black, messages in white on dark green.
const char *const kLook = R"(
QWidget { background: black; color: rgb(0, 255, 0); font-family: Arial; font-size: 9pt; }
QTableView { gridline-color: rgb(0, 72, 0); border: 1px solid rgb(0, 128, 0); outline: 0; }
QHeaderView::section { background: rgb(0, 40, 0); color: rgb(0, 255, 0); border: none; padding: 2px 4px; }
QProgressBar { border: 1px solid rgb(0, 128, 0); background: black; color: rgb(0, 255, 0);
               text-align: center; max-height: 14px; }
QProgressBar::chunk { background: rgb(0, 150, 0); }
QPushButton { background: rgb(0, 32, 0); border: 1px solid rgb(0, 160, 0); padding: 3px 12px; }
QPushButton:hover { background: rgb(0, 72, 0); }
QPushButton:pressed { background: rgb(0, 128, 0); color: black; }
QPushButton:disabled { color: rgb(0, 96, 0); border-color: rgb(0, 64, 0); }
QLabel#message { background: rgb(0, 128, 0); color: white; font-weight: bold; padding: 4px; }
QTableView::item:focus { background: black; }
QTableView::item:selected { background: rgb(0, 72, 0); color: rgb(0, 255, 0); }
QProgressBar#overall[outcome="unsaved"] { color: white; border-color: rgb(220, 0, 0); }
QProgressBar#overall[outcome="unsaved"]::chunk { background: rgb(160, 0, 0); }
QLabel#summary[outcome="unsaved"] { color: rgb(255, 120, 120); font-weight: bold; }
QMenu { border: 1px solid rgb(0, 160, 0); }
QMenu::item { padding: 3px 16px; }
QMenu::item:selected { background: rgb(0, 72, 0); }
QMenu::item:disabled { color: rgb(0, 96, 0); }
QScrollBar { background: rgb(0, 24, 0); }
)";

} // namespace

// Holds queue by reference, so the queue must outlive the window. The model, the row clicks and
// the buttons all act on it directly, and the window only shows what it reports.
DownloaderWindow::DownloaderWindow(DownloadQueue &queue, QWidget *parent)
    : QWidget(parent)
    , m_queue(queue)
{
    setObjectName(QStringLiteral("downloaderWindow"));
    setWindowTitle(QStringLiteral("Trawlix Downloader"));
    // The sheet is set on the window, so every child widget made below with this as parent takes
    // the same look.
    setStyleSheet(QString::fromLatin1(kLook));
    resize(780, 320);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    // Hidden until showMessage gets some text. message() reads this visibility, so a hidden label
    // counts as no message.
    m_message->hide();

    m_model = new DownloadItemsModel(m_queue, this);
    m_items = new QTableView(this);
    m_items->setObjectName(QStringLiteral("items"));
    m_items->setModel(m_model);
    m_items->setItemDelegate(new DownloadRowDelegate(m_items));
    m_items->verticalHeader()->hide();
    // Rows of one height need no measuring, however many there are.
    m_items->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is the font's line height plus 10 pixels, whatever its text.
    m_items->verticalHeader()->setDefaultSectionSize(m_items->fontMetrics().height() + 10);
    // A row is picked to open its saved copy with Enter or the row menu.
    m_items->setSelectionMode(QAbstractItemView::SingleSelection);
    m_items->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_items->setContextMenuPolicy(Qt::CustomContextMenu);
    m_items->setWordWrap(false);
    // Long addresses lose their middle, so both the server name and the page's end stay visible.
    m_items->setTextElideMode(Qt::ElideMiddle);
    QHeaderView *header = m_items->horizontalHeader();
    // The address column takes whatever width the fixed progress (100), resizable state (330) and
    // fixed Cancel (72) columns leave.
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
    // Starts as "plain" so the first updateTotals has a value to compare against. The sheet's
    // [outcome="unsaved"] rules key on this property.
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

    // Cancel all and Retry failed go straight to the queue. Open folder is only passed on as a
    // signal, for whoever owns the window to open.
    connect(m_cancelAll, &QPushButton::clicked, &m_queue, &DownloadQueue::cancelAll);
    connect(m_retryFailed, &QPushButton::clicked, &m_queue, &DownloadQueue::retryFailed);
    connect(m_openFolder, &QPushButton::clicked, this, &DownloaderWindow::openFolderRequested);
    // Enter and a double-click both activate a row.
    connect(
        m_items, &QTableView::activated, this, [this](const QModelIndex &index) { openRow(index.row()); });
    // Only a row that still has something to stop shows Cancel, and only such a row takes the click.
    connect(m_items, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // A click on any other column, or on a row whose Cancel role is false, does nothing here.
        if (index.column() == CancelColumn && index.data(DownloadItemsModel::CancelRole).toBool())
            m_queue.cancel(index.row());
    });
    connect(m_items, &QTableView::customContextMenuRequested, this, &DownloaderWindow::showRowMenu);
    // Acts on the row the menu was opened for, stored by showRowMenu, not on whatever is selected
    // when Open is chosen.
    connect(m_openRow, &QAction::triggered, this, [this] { openRow(m_menuRow); });
    // New rows only need scrolling into view. Row contents and totals come through the model and
    // progressChanged.
    connect(&m_queue, &DownloadQueue::itemsAdded, this, &DownloaderWindow::addRows);
    connect(&m_queue, &DownloadQueue::progressChanged, this, &DownloaderWindow::updateTotals);

    // Sets the bar, summary and buttons for the queue as it is now, before any progress signal
    // arrives. With an empty queue, Retry failed starts disabled.
    updateTotals();
}

void DownloaderWindow::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

QString DownloaderWindow::message() const
{
    // Returns empty while the label is hidden, so a caller can compare this against a known text
    // to see whether that text is showing now.
    return m_message->isVisible() ? m_message->text() : QString();
}

void DownloaderWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Logs only the first showing. Later raises from hand-offs show the window again without
    // logging.
    if (!m_shown) {
        m_shown = true;
        qCDebug(lcDownloader) << "window shown";
    }
}

void DownloaderWindow::addRows(int first, int last)
{
    Q_UNUSED(first);
    // Only the last new row matters: scrolling to it brings the newest additions into view.
    m_items->scrollTo(m_model->index(last, AddressColumn));
}

bool DownloaderWindow::canOpen(int index) const
{
    // The index may come from a menu or an activation for a row outside the queue's current items,
    // so it is checked before at().
    if (index < 0 || index >= m_queue.items().size())
        return false;
    const DownloadItem &item = m_queue.items().at(index);
    // Only a finished item with a saved page can be opened. A Done item whose savedPage is empty
    // stays closed.
    return item.state == DownloadState::Done && !item.savedPage.isEmpty();
}

void DownloaderWindow::openRow(int index)
{
    if (canOpen(index))
        emit openItemRequested(index);
}

void DownloaderWindow::showRowMenu(const QPoint &pos)
{
    // A right-click below the last row hits no cell, and no menu appears.
    const QModelIndex index = m_items->indexAt(pos);
    if (!index.isValid())
        return;
    m_menuRow = index.row();
    // The row is selected so the user sees which row the menu belongs to.
    m_items->selectRow(m_menuRow);
    m_openRow->setEnabled(canOpen(m_menuRow));
    // The signal's position is in viewport coordinates, so it is mapped from the viewport, not
    // from the table.
    m_rowMenu->popup(m_items->viewport()->mapToGlobal(pos));
}

void DownloaderWindow::updateTotals()
{
    // The queue's figure goes straight into the bar's 0 to 100 range.
    m_overall->setValue(m_queue.overallProgress());
    // A full bar alone would say "all is well": a run that left pages unsaved says so, in red.
    const int unsaved = m_queue.unsavedCount();
    // Red only once the queue is idle, since while work goes on the unsaved count can still
    // change. For example, 3 unsaved of 10 items when idle shows "3 of 10 not saved".
    const bool unsavedLook = m_queue.isIdle() && unsaved > 0;
    m_overall->setFormat(unsavedLook
            ? QStringLiteral("%1 of %2 not saved").arg(unsaved).arg(m_queue.items().size())
            : QStringLiteral("%p%"));
    const QString outcome = unsavedLook ? QStringLiteral("unsaved") : QStringLiteral("plain");
    // A sheet does not re-check property selectors on its own, so each widget is unpolished and
    // polished. This happens only when the value actually changes, not on every progress tick.
    for (QWidget *w : { static_cast<QWidget *>(m_overall), static_cast<QWidget *>(m_summary) }) {
        if (w->property("outcome").toString() != outcome) {
            w->setProperty("outcome", outcome);
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
    }
    m_summary->setText(m_queue.summary());
    // Cancel all is usable only while work remains, and Retry failed only while at least one item
    // is Failed.
    m_cancelAll->setEnabled(!m_queue.isIdle());
    m_retryFailed->setEnabled(m_queue.count(DownloadState::Failed) > 0);
}

} // namespace downloader
