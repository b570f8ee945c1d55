// The results grid: the view of the results model, the pointer's zones, the result keys, the
// focus, the tips, opening and copying a result, and showing a results page.
#include "results/grid/resultsgrid.h"

#include "platform/desktopopen.h"
#include "results/pageload.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>

const QString ResultsGrid::kMailMessage = QStringLiteral("Creating a new mail message to this person...");
const QString ResultsGrid::kOpeningResult = QStringLiteral("Opening result page in your web browser...");
// copyCurrentResult looks for a description line that begins with this text and copies the rest of
// that line, trimmed, in place of a saved copy's file address.
const QString ResultsGrid::kSavedOffline = QStringLiteral("Saved offline: ");
// Shown on the bad-results panel and on the tip line when a page reports Results but has no rows,
// or reports Failed.
const QString ResultsGrid::kUnreadablePageText
    = QStringLiteral("The search server sent a page that could not be read.");

namespace {

// Green on black, written into the Active, Inactive and Disabled groups alike, so the grid looks
// the same whether or not its window is active.
const QColor kText(0, 255, 0);
const QColor kBackground(0, 0, 0);
const QColor kHighlight(0, 72, 0);
const QColor kGridLines(0, 56, 0);
const QColor kScrollBar(0, 40, 0);

// The pointer shows the hourglass for as long as a page is read, whatever way the load ends.
struct WaitCursor {
    // The constructor pushes the override cursor and the destructor pops it, so every return from
    // loadResultsPage restores the pointer. Copying is deleted so that one push always meets
    // exactly one pop.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

// The model and the delegate are created with the grid as their parent, so Qt deletes them along
// with it.
ResultsGrid::ResultsGrid(Hooks hooks, QWidget *parent)
    : QTableView(parent)
    , m_hooks(std::move(hooks))
    , m_model(new ResultsModel(this))
    , m_delegate(new ResultsDelegate(this))
{
    setObjectName(QStringLiteral("results"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Without a zero minimum, the header would clamp the height of 0 that fitRowHeights can set.
    // The fixed resize mode keeps the user from dragging row heights.
    verticalHeader()->setMinimumSectionSize(0); // height 0 hides the advertisement row
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(0);
    setColumnWidth(IconColumn, kIconColumnWidth);
    // The text column starts without room for a scroll bar. setupGrid and fitTextColumn narrow it
    // later when one shows.
    setColumnWidth(TextColumn, textColumnWidth(false));

    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setAccessibleName(QStringLiteral("search results"));
    setAccessibleDescription(QStringLiteral("Display area for the search results"));
    setWordWrap(true);
    setMouseTracking(true);
    viewport()->setMouseTracking(true); // tips follow the pointer without a button down

    QPalette pal = palette();
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        pal.setColor(group, QPalette::Base, kBackground);
        pal.setColor(group, QPalette::Window, kBackground);
        pal.setColor(group, QPalette::Text, kText);
        pal.setColor(group, QPalette::WindowText, kText);
        pal.setColor(group, QPalette::Highlight, kHighlight);
        pal.setColor(group, QPalette::HighlightedText, kText);
        pal.setColor(group, QPalette::Mid, kGridLines);
        pal.setColor(group, QPalette::Dark, kGridLines);
        pal.setColor(group, QPalette::Button, kScrollBar);
        pal.setColor(group, QPalette::ButtonText, kText);
    }
    setPalette(pal);
    setGridStyle(Qt::SolidLine);

    // The desktop's late answer that no program took a result reaches the grid while it lives.
    m_shell.setOwner(this);

    // The model's mark count is forwarded unchanged. This signal fires for any change to the
    // marks, while resultsChanged fires only for the user's own toggles.
    connect(m_model, &ResultsModel::checksChanged, this, &ResultsGrid::checksChanged);
    // New rows get their heights at once, for example an advertisement row or an already expanded
    // row.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) { fitRowHeights(first, last); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ResultsGrid::rowsChanged);
}

ResultsGrid::~ResultsGrid()
{
    // Cuts the model's connections before the grid's parts are destroyed. The model, as a child,
    // is deleted afterwards, and anything it emits then must not reach a half torn-down grid.
    disconnect(m_model, nullptr, this, nullptr);
}

ResultsGrid::Layout ResultsGrid::layout() const
{
    // With no layout hook, the defaults apply: 15 twips per pixel, a text column of 0 twips and 0
    // page rows.
    return m_hooks.layout ? m_hooks.layout() : Layout {};
}

ResultsDelegate::Glyphs ResultsGrid::rowGlyphs(int row) const
{
    // A row that does not exist gets all-zero glyphs, that is, nothing drawn.
    return rowExists(row) ? m_delegate->glyphs(m_model->index(row, IconColumn)) : ResultsDelegate::Glyphs {};
}

void ResultsGrid::setupGrid()
{
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setColumnWidth(IconColumn, kIconColumnWidth);
    // At start-up the column is sized as if the scroll bar shows. fitTextColumn widens it again
    // once a page is shown.
    setColumnWidth(TextColumn, textColumnWidth(true));
    clearResults();
}

void ResultsGrid::clearResults()
{
    m_model->clear();
}

void ResultsGrid::fitRowHeights(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const int height = ResultsDelegate::rowHeight(m_model->index(row, IconColumn));
        // Only a height that differs is set, so a data change that leaves the height alone causes
        // no header relayout.
        if (height != rowHeight(row))
            setRowHeight(row, height);
    }
}

void ResultsGrid::rowsChanged(const QModelIndex &from, const QModelIndex &to, const QList<int> &roles)
{
    // An empty role list means every role changed, following Qt's dataChanged convention, so both
    // checks below then pass.
    const auto has = [&roles](int role) { return roles.isEmpty() || roles.contains(role); };
    if (has(ResultsModel::ExpandedRole) || has(ResultsModel::AdPictureRole)
        || has(ResultsModel::AdHiddenRole))
        fitRowHeights(from.row(), to.row());
    if (has(ResultsModel::CheckedRole)) {
        for (int row = from.row(); row <= to.row(); ++row)
            announceCheck(row);
    }
}

void ResultsGrid::announceCheck(int row)
{
    // The row's name carries its mark: a screen reader hears it change.
    if (!QAccessible::isActive())
        return;
    // Either interface may be missing. In that case nothing is announced, and each of the row's
    // two cells is told separately that its name changed.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
    for (const int column : { int(IconColumn), int(TextColumn) }) {
        if (QAccessibleInterface *cell = cells ? cells->cellAt(row, column) : nullptr) {
            QAccessibleEvent event(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void ResultsGrid::setRedraw(bool on)
{
    // The flag is kept apart from setUpdatesEnabled so callers can ask redraw(). While it is off,
    // painting is suppressed.
    m_redraw = on;
    setUpdatesEnabled(on);
}

int ResultsGrid::firstVisibleRow() const
{
    // rowAt(0) is the row at the viewport's top edge. An empty grid gives -1, which is reported as
    // row 0.
    const int row = rowAt(0);
    return row < 0 ? 0 : row;
}

void ResultsGrid::setFirstVisibleRow(int row)
{
    if (!rowExists(row))
        return;
    // Rows added since the last layout are not in the scroll range yet.
    updateGeometries();
    scrollTo(m_model->index(row, TextColumn), QAbstractItemView::PositionAtTop);
}

int ResultsGrid::textColumnWidth(bool scrollBarShown) const
{
    const Layout l = layout();
    // qMax stops a zero twips-per-pixel from dividing by zero. Example: 6445 twips at 15 per pixel
    // is 429.67, rounded to 430 pixels. With a 17-pixel scroll bar, 6445 - 255 = 6190 gives 413.
    const int tpp = qMax(1, l.twipsPerPixel);
    int twipsWidth = l.textTwips;
    if (scrollBarShown)
        twipsWidth -= tpp * l.scrollBarWidth;
    return qRound(double(twipsWidth) / double(tpp));
}

void ResultsGrid::fitTextColumn()
{
    // The header's length is the sum of all row heights. When it exceeds the grid's height, the
    // vertical scroll bar is showing.
    const bool overflow = verticalHeader()->length() > height();
    setColumnWidth(TextColumn, textColumnWidth(overflow));
}

void ResultsGrid::selectRow(int row)
{
    if (!rowExists(row))
        return;
    // The current index goes in the icon column, and Rows with ClearAndSelect leaves exactly this
    // one row selected.
    selectionModel()->setCurrentIndex(
        m_model->index(row, IconColumn), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int ResultsGrid::rowTopAt(int y) const
{
    // Pixel rows: a row spans top <= y < top + height, the same span rowAt() uses, so the zone
    // and the row under the pointer always agree.
    const int row = rowAt(y);
    return row < 0 ? 0 : rowViewportPosition(row);
}

void ResultsGrid::bringIntoView(int row)
{
    if (!rowExists(row))
        return;
    // Example: with first row 10 and pageRows 5, rows 10 to 14 stay put, and row 15 scrolls to the
    // top. With pageRows 0, any row at or below the first one scrolls.
    const int first = firstVisibleRow();
    if (row < first || row >= first + layout().pageRows)
        setFirstVisibleRow(row);
}

// --- Actions -------------------------------------------------------------------------------------

bool ResultsGrid::openResult(const QString &url, const std::function<void()> &notOpened)
{
    // The not-opened callback can arrive after this call returns, so a guarded pointer lets it do
    // nothing once the grid is gone.
    const QPointer<ResultsGrid> grid(this);
    const QString folder = m_hooks.dataFolder ? m_hooks.dataFolder() : QString();
    return m_shell.openResult(
        folder, url, [this] { emit messageRequested(isPeopleSearch() ? kMailMessage : kOpeningResult); },
        [grid, url, notOpened] {
            if (!grid)
                return;
            if (notOpened)
                notOpened();
            QUrl target;
            // Only the address written into target is used here. notOpenedText words its message
            // from that address.
            platform::Shell::isOpenableUrl(url, &target, grid->shell().localFolder());
            // The strip said it was opening: it now says why nothing came.
            const QString text = platform::notOpenedText(target);
            emit grid->messageRequested(text);
            emit grid->tipRequested(0, text);
        });
}

void ResultsGrid::openRow(int row)
{
    if (!rowExists(row))
        return;
    // Remembered so that a failed open clears the opened mark only on a row that was not already
    // marked.
    const bool wasOpened = m_model->isOpened(row);
    // A persistent index follows the row if rows move. It turns invalid if the row is removed
    // before the desktop answers.
    const QPersistentModelIndex cell(m_model->index(row, TextColumn));
    const bool started = openResult(m_model->link(row), [this, cell, wasOpened] {
        // No program took it after all: the result is not marked as read.
        if (!wasOpened && cell.isValid())
            m_model->setOpened(cell.row(), false);
    });
    // The current row is the one marked, as the pointer and keys make the opened row current.
    if (started)
        m_model->setOpened(currentRow(), true);
}

void ResultsGrid::toggleCheck(int row)
{
    if (!m_model->isCheckable(row))
        return;
    m_model->setChecked(row, !m_model->isChecked(row));
    emit resultsChanged();
}

void ResultsGrid::expandOrCollapse(int row)
{
    if (!rowExists(row))
        return;
    m_model->setExpanded(row, !m_model->isExpanded(row));
    // Expanding changes the rows' total height, so the text column is refitted to whether the
    // scroll bar now shows.
    fitTextColumn();
}

bool ResultsGrid::resultKeysActive() const
{
    // A missing hook counts as not allowed. A current row of -1 fails the existence check.
    return rowCount() > 0 && m_hooks.resultKeysAllowed && m_hooks.resultKeysAllowed()
        && rowExists(currentRow());
}

bool ResultsGrid::copyCurrentResult()
{
    if (!resultKeysActive())
        return false;
    const int row = currentRow();
    const QString shown = m_model->text(row);
    // Example: a saved copy whose link starts with "file:" and whose description has the line
    // "Saved offline: addr" copies "addr". If several lines match, the last one wins.
    QString text = m_model->hasLink(row) ? m_model->link(row) : shown;
    // A saved copy's address is the one the page came from, as its description shows.
    if (text.startsWith(QLatin1String("file:"))) {
        for (const QString &line : shown.split(QLatin1Char('\r'))) {
            if (line.startsWith(kSavedOffline))
                text = line.mid(kSavedOffline.size()).trimmed();
        }
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    // Returns false even after copying, so the key goes on to the window's other handlers.
    return false;
}

bool ResultsGrid::toggleCurrentCheck()
{
    if (!resultKeysActive())
        return false;
    const int row = currentRow();
    // The row is brought into view even when it cannot carry a mark. The key is then not consumed.
    bringIntoView(row);
    if (!m_model->isCheckable(row))
        return false;
    toggleCheck(row);
    return true;
}

bool ResultsGrid::expandCurrentResult()
{
    if (!resultKeysActive())
        return false;
    const int row = currentRow();
    bringIntoView(row);
    expandOrCollapse(row);
    return true;
}

void ResultsGrid::checkAllResults()
{
    if (busy() || rowCount() == 0)
        return;
    // resultsChanged is emitted only when checkAllLinks reports that some mark actually changed.
    if (m_model->checkAllLinks())
        emit resultsChanged();
}

void ResultsGrid::openCurrentResult()
{
    if (busy() || rowCount() == 0)
        return;
    const int row = currentRow();
    bringIntoView(row);
    openRow(row);
}

bool ResultsGrid::DisplayAd(const QString &filename)
{
    if (rowCount() == 0)
        return false;
    // A null picture is still passed on, which hides row 0. The return value tells whether the
    // picture shows.
    const QImage picture = readAdvertisement(filename);
    showAdvertisement(picture);
    return !picture.isNull();
}

void ResultsGrid::showAdvertisement(const QImage &picture)
{
    // The current row is remembered before row 0's picture changes and is made current again
    // afterwards.
    const int remembered = currentRow();
    m_model->setAdPicture(0, picture);
    if (remembered >= 0)
        selectRow(remembered);
}

PageStatus ResultsGrid::loadResultsPage(const QString &name)
{
    WaitCursor wait;
    // Both paths out of this method switch redraw back on before returning.
    setRedraw(false);
    const PageLoad load(m_hooks.dataFolder ? m_hooks.dataFolder() : QString(), name,
        m_hooks.stocksSearch && m_hooks.stocksSearch());
    const ResultsPage &page = load.page();
    const bool current = load.isCurrentSearch();

    // The form takes the search back before the rows come: its type change must not clear them.
    if (!current)
        emit savedPageRead(page, name);
    // A page that names no engine leaves the previous label and link as they were.
    if (!page.engineLabel.isEmpty()) {
        emit engineLabelChanged(pageText(page.engineLabel));
        setEngineLink(pageText(page.engineLink));
    }

    m_model->appendPage(page);
    const bool hasAd = load.hasAdvertisement();
    if (hasAd && current)
        emit tipRequested(kTipConnectingToServer, std::nullopt);
    else if (hasAd && rowCount() > 0)
        showAdvertisement(load.savedAdvertisement()); // a saved search brings its own copy

    if (page.status == PageStatus::Results && rowCount() > 0) {
        if (!current) {
            // Saved check marks apply only to a saved search, and only when the load finds a set
            // sized for rowCount() rows.
            if (const auto checks = load.savedChecks(rowCount()))
                m_model->setCheckFlags(*checks);
        }
        fitTextColumn();
        // A zero-height row 0 is the hidden advertisement row, so row 1 becomes the first current
        // result.
        selectRow(rowHeight(0) == 0 ? 1 : 0);
        emit resultsShown();
        setFocus();
        setRedraw(true);
        viewport()->update();
        // The fetch is asked for last, after the grid is shown and redrawing again.
        if (hasAd && current)
            emit advertisementRequested(page.adUrl, load.currentAdFile());
        return page.status;
    }

    // Reached by any page with no rows to show, whatever its status.
    clearResults();
    switch (page.status) {
    case PageStatus::Nothing:
    case PageStatus::Error:
    case PageStatus::Unreachable:
        // nothingMatched is true only for Nothing, so the panel offers its hints only for a search
        // that matched nothing.
        emit badResultsRequested(badResultsText(page), page.status == PageStatus::Nothing);
        break;
    case PageStatus::Results:
    case PageStatus::Failed:
        // A malformed page, or one with neither rows nor a "nothing matches" or error record
        // (garbage, a truncated or foreign document), must not pass for an empty success.
        emit badResultsRequested(kUnreadablePageText, false);
        emit tipRequested(0, kUnreadablePageText);
        break;
    }
    setRedraw(true);
    return page.status;
}

void ResultsGrid::enginLinkClick()
{
    // An empty link does nothing. Otherwise it is opened with no not-opened callback.
    if (!m_engineLink.isEmpty())
        openResult(m_engineLink);
}

void ResultsGrid::enginLinkMouseMove()
{
    emit tipRequested(50, std::nullopt);
}
