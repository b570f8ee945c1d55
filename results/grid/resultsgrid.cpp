// The results grid: one row per result, its icon cell, check marks, expansion, and the actions
// that open a result; the advertisement picture in row 0; and showing a results page.
#include "results/grid/resultsgrid.h"

#include "platform/desktopopen.h"
#include "platform/paths.h"
#include "results/grid/gridglyphs.h"
#include "results/resultslog.h"
#include "results/resultspage.h"
#include "saved/checkfile.h"
#include "saved/savedsearchstore.h"
#include "search/searchtype.h"
#include "search/transferstate.h"
#include "ui/gadgetstate.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtMath>
#include <memory>

const QString ResultsGrid::kRetrievingAdvertisement = QStringLiteral("\r\rRetrieving Advertisement...");
const QString ResultsGrid::kMailMessage = QStringLiteral("Creating a new mail message to this person...");
const QString ResultsGrid::kOpeningResult = QStringLiteral("Opening result page in your web browser...");
const QString ResultsGrid::kSavedOffline = QStringLiteral("Saved offline: ");
const QString ResultsGrid::kUnreadablePageText
    = QStringLiteral("The search server sent a page that could not be read.");

namespace {

constexpr int PictureRole = Qt::UserRole + 1;
constexpr int GlyphsRole = Qt::UserRole + 2; // open * 100 + expand * 10 + check
constexpr int AdRole = Qt::UserRole + 3; // on the text cell of the advertisement's row

const QColor kText(0, 255, 0);
const QColor kBackground(0, 0, 0);
const QColor kHighlight(0, 72, 0);
const QColor kGridLines(0, 56, 0);
const QColor kScrollBar(0, 40, 0);
const QColor kOpened(255, 255, 0); // an opened result's text cell
constexpr int kOpenedBarWidth = 3;

// Paints the cells: the icon cell stays black under its picture, a text cell breaks its lines
// at CR and shows its picture at the picture's own size.
class ResultsDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QPixmap picture = index.data(PictureRole).value<QPixmap>();
        if (index.column() == ResultsGrid::IconColumn) {
            painter->fillRect(option.rect, kBackground);
            if (!picture.isNull()) {
                // A row shorter than its canvas (the advertisement's) shows only its top.
                painter->save();
                painter->setClipRect(option.rect);
                painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter->drawPixmap(option.rect.topLeft(), picture);
                painter->restore();
            }
            return;
        }

        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.replace(QLatin1Char('\r'), QChar::LineSeparator);
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        const QVariant colour = index.data(Qt::ForegroundRole);
        if (colour.isValid())
            opt.palette.setBrush(QPalette::HighlightedText, colour.value<QBrush>());
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style) {
            // The cell's background across its width, then the text right of the opened bar's
            // place, so that the bar never covers a letter.
            QStyleOptionViewItem back = opt;
            back.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &back, painter, widget);
            QStyleOptionViewItem text = opt;
            text.rect.setLeft(text.rect.left() + kOpenedBarWidth + 1);
            text.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
            text.backgroundBrush = QBrush();
            if (colour.isValid())
                text.palette.setBrush(QPalette::Text, colour.value<QBrush>());
            style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
        }

        if (!picture.isNull()) {
            painter->save();
            painter->setClipRect(option.rect);
            // The advertisement has the pixels its server sent: on a dense screen each becomes a
            // block of the screen's pixels, never a blur.
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->drawPixmap(option.rect.topLeft(), picture);
            painter->restore();
        }
        if (colour.isValid()) {
            // Yellow text alone is lost on a picture row; the bar shows on every row.
            painter->fillRect(
                QRect(option.rect.left(), option.rect.top(), kOpenedBarWidth, option.rect.height()),
                colour.value<QBrush>());
        }
    }
};

int packGlyphs(const ResultsGrid::Glyphs &g)
{
    return g.open * 100 + g.expand * 10 + g.check;
}

ResultsGrid::Glyphs unpackGlyphs(int v)
{
    return { v / 100, (v / 10) % 10, v % 10 };
}

// Bulk changes of cells tell the views once, at the end, instead of once per cell: for a page of
// thousands of results the per-cell notices cost more than the changes.
class BulkChange
{
public:
    BulkChange(QAbstractItemModel *model, int firstRow, int lastRow)
        : m_model(model)
        , m_first(firstRow)
        , m_last(lastRow)
        , m_wasBlocked(model->blockSignals(true))
    { }
    ~BulkChange()
    {
        m_model->blockSignals(m_wasBlocked);
        if (m_first <= m_last && !m_wasBlocked)
            emit m_model->dataChanged(
                m_model->index(m_first, 0), m_model->index(m_last, m_model->columnCount() - 1));
    }
    BulkChange(const BulkChange &) = delete;
    BulkChange &operator=(const BulkChange &) = delete;

private:
    QAbstractItemModel *m_model;
    int m_first;
    int m_last;
    bool m_wasBlocked;
};

// A result's icon and text cells as a screen reader reads them: the title as the name, with the
// check mark the user set, and the description and link as the description. The icon cell is the
// one that takes the focus, so it reads the same. Worked out when asked, so it follows every change
// of the row.
class ResultTextItem final : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;

    QVariant data(int role) const override
    {
        if (role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole)
            return QTableWidgetItem::data(role);
        const auto *grid = qobject_cast<const ResultsGrid *>(tableWidget());
        if (!grid)
            return QTableWidgetItem::data(role);
        const int r = row();
        if (grid->isAdRow(r))
            return role == Qt::AccessibleTextRole ? QStringLiteral("advertisement") : grid->link(r);
        QStringList lines = grid->cellText(r, ResultsGrid::TextColumn)
                                .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString title = lines.isEmpty() ? QString() : lines.takeFirst().trimmed();
        if (role == Qt::AccessibleTextRole)
            return grid->isRowChecked(r) ? title + QStringLiteral(", checked") : title;
        QStringList description;
        for (const QString &line : std::as_const(lines))
            description << line.trimmed();
        if (grid->hasLink(r))
            description << grid->link(r);
        return description.join(QLatin1Char(' '));
    }
};

// The pointer shows the hourglass for as long as a page is read, whatever way the load ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

ResultsGrid::ResultsGrid(const GadgetState &state, const TransferState &transfer, QWidget *parent)
    : QTableWidget(parent)
    , m_state(state)
    , m_transfer(transfer)
    , m_buttons(gridglyphs::renderButtons(devicePixelRatioF()))
{
    setObjectName(QStringLiteral("results"));
    setColumnCount(kColumnCount);
    for (int c = LinkColumn; c < kColumnCount; ++c)
        setColumnHidden(c, true);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0); // height 0 hides the advertisement row
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(0);
    setColumnWidth(IconColumn, kIconColumnWidth);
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
    setItemDelegate(new ResultsDelegate(this));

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

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshVisibleIcons(); });
    // The desktop's late answer that no program took a result reaches the grid while it lives.
    m_shell.setOwner(this);

    // Marks can change by any path into the cells; the count follows every one of them.
    QAbstractItemModel *m = model();
    connect(
        m, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            if (!m_writingCheck && from.column() <= CheckColumn && CheckColumn <= to.column())
                recountChecks();
        });
    connect(m, &QAbstractItemModel::rowsRemoved, this, &ResultsGrid::recountChecks);
    connect(m, &QAbstractItemModel::modelReset, this, &ResultsGrid::recountChecks);
    connect(m, &QAbstractItemModel::layoutChanged, this, &ResultsGrid::recountChecks);
}

ResultsGrid::~ResultsGrid()
{
    // The table's own destructor empties the model after this part of the grid is gone.
    disconnect(model(), nullptr, this, nullptr);
}

void ResultsGrid::setupGrid()
{
    createRowIconBoxes();
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setColumnWidth(IconColumn, kIconColumnWidth);
    setColumnWidth(TextColumn, textColumnWidth(true));
    clearResults();
}

bool ResultsGrid::createRowIconBoxes()
{
    for (QPixmap &canvas : m_listButtonsPB) {
        if (canvas.isNull())
            canvas = newCanvas();
        if (canvas.isNull())
            return false;
        canvas.fill(kBackground);
    }
    return !m_buttons.isNull();
}

// --- Rows ------------------------------------------------------------------------------------

QTableWidgetItem *ResultsGrid::ensureItem(int row, int column)
{
    QTableWidgetItem *it = item(row, column);
    if (!it) {
        it = column == TextColumn || column == IconColumn ? new ResultTextItem : new QTableWidgetItem;
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, column, it);
    }
    return it;
}

int ResultsGrid::addRow(const QString &text, const QString &link, bool expanded)
{
    const int row = rowCount();
    insertRow(row);
    setCellText(row, TextColumn, shownText(text));
    if (!link.isEmpty())
        setCellText(row, LinkColumn, link);
    if (expanded) {
        setCellText(row, ExpandedColumn, QStringLiteral("1"));
        setRowHeight(row, 3 * rowHeight(row) + 2);
    }
    return row;
}

void ResultsGrid::addRows(const ResultsPage &page)
{
    const bool wasOn = m_redraw;
    setRedraw(false);
    const int first = rowCount();
    const int n = int(page.rowCount());
    setRowCount(first + n); // the views learn of the new rows here
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    BulkChange bulk(model(), first, first + n - 1);
    for (int i = 0; i < n; ++i) {
        const ResultRow r = page.row(i);
        const int row = first + i;
        auto *text = new ResultTextItem(shownText(pageText(r.text)));
        text->setFlags(flags);
        if (i == page.adRow && !page.adUrl.isEmpty())
            text->setData(AdRole, true);
        setItem(row, TextColumn, text);
        if (!r.link.isEmpty()) {
            auto *link = new QTableWidgetItem(pageText(r.link));
            link->setFlags(flags);
            setItem(row, LinkColumn, link);
        }
        if (r.expanded) {
            auto *expanded = new QTableWidgetItem(QStringLiteral("1"));
            expanded->setFlags(flags);
            setItem(row, ExpandedColumn, expanded);
            setRowHeight(row, 3 * rowHeight(row) + 2);
        }
    }
    setRedraw(wasOn);
}

QString ResultsGrid::shownText(const QString &text)
{
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    const QChar ellipsis(0x2026);
    QString shown;
    qsizetype lineStart = 0;
    int lines = 0;
    bool cut = false;
    for (;;) {
        qsizetype end = lineStart;
        while (end < text.size() && !isBreak(text.at(end)))
            ++end;
        qsizetype keep = qMin<qsizetype>(end - lineStart, kMaxShownLineLength);
        if (keep < end - lineStart) {
            // Half of a surrogate pair would show as a broken character.
            if (keep > 0 && text.at(lineStart + keep - 1).isHighSurrogate())
                --keep;
            shown += QStringView(text).mid(lineStart, keep);
            shown += ellipsis;
            cut = true;
        } else {
            shown += QStringView(text).mid(lineStart, keep);
        }
        ++lines;
        if (end >= text.size())
            break;
        if (lines == kMaxShownLines) {
            if (!cut)
                shown += ellipsis;
            break;
        }
        shown += text.at(end);
        lineStart = end + 1;
    }
    return shown;
}

void ResultsGrid::clearResults()
{
    const bool wasOn = m_redraw;
    setRedraw(false);
    // One step: removing tens of thousands of rows one by one costs seconds and shows nothing.
    clearContents();
    setRowCount(0);
    setRedraw(wasOn);
}

QString ResultsGrid::cellText(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

void ResultsGrid::setCellText(int row, int column, const QString &text)
{
    if (!rowExists(row) || column < 0 || column >= columnCount())
        return;
    if (column == CheckColumn)
        setCheckFlag(row, text);
    else
        ensureItem(row, column)->setText(text);
}

void ResultsGrid::setCheckFlag(int row, const QString &text)
{
    const bool was = isRowChecked(row);
    const bool refused = isAdRow(row) && flagValue(text) != 0;
    const QString value = refused ? QStringLiteral("0") : text;
    const bool now = flagValue(value) != 0;
    m_writingCheck = true;
    ensureItem(row, CheckColumn)->setText(value);
    m_writingCheck = false;
    if (was != now) {
        setCheckedRows(m_checkedRows + (now ? 1 : -1));
        // The row's name carries its mark: a screen reader hears it change.
        if (QAccessible::isActive()) {
            QAccessibleInterface *table = QAccessible::queryAccessibleInterface(this);
            QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
            for (const int column : { int(IconColumn), int(TextColumn) }) {
                if (QAccessibleInterface *cell = cells ? cells->cellAt(row, column) : nullptr) {
                    QAccessibleEvent event(cell, QAccessible::NameChanged);
                    QAccessible::updateAccessibility(&event);
                }
            }
        }
    }
}

void ResultsGrid::recountChecks()
{
    int count = 0;
    for (int r = 0; r < rowCount(); ++r) {
        if (isRowChecked(r))
            ++count;
    }
    setCheckedRows(count);
}

void ResultsGrid::setCheckedRows(int count)
{
    const bool wasAny = m_checkedRows > 0;
    m_checkedRows = count;
    if (wasAny != (count > 0))
        emit checksChanged(count > 0);
}

QString ResultsGrid::cellIndexText(int index) const
{
    if (index < 0 || columnCount() == 0)
        return QString();
    return cellText(index / columnCount(), index % columnCount());
}

int ResultsGrid::flagValue(const QString &text)
{
    // Reads a leading number, skipping blanks, the way the flags were always read: "" and
    // "x" are 0, "1" and " 1 " are 1.
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t.at(end) == QLatin1Char('-') || t.at(end) == QLatin1Char('+')))
        ++end;
    while (end < t.size() && t.at(end).isDigit())
        ++end;
    bool ok = false;
    const int v = t.left(end).toInt(&ok);
    return ok ? v : 0;
}

int ResultsGrid::flag(int row, int column) const
{
    return rowExists(row) ? flagValue(cellText(row, column)) : 0;
}

bool ResultsGrid::hasLink(int row) const
{
    return rowExists(row) && !link(row).isEmpty();
}

bool ResultsGrid::isMailLink(int row) const
{
    return rowExists(row) && link(row).contains(QLatin1String("mailto"));
}

bool ResultsGrid::isExpanded(int row) const
{
    return flag(row, ExpandedColumn) != 0;
}

bool ResultsGrid::isChecked() const
{
    return isRowChecked(currentRow());
}

bool ResultsGrid::isRowChecked(int row) const
{
    return flag(row, CheckColumn) != 0;
}

bool ResultsGrid::isAdRow(int row) const
{
    const QTableWidgetItem *it = item(row, TextColumn);
    return it && it->data(AdRole).toBool();
}

void ResultsGrid::markAdRow(int row)
{
    if (!rowExists(row))
        return;
    ensureItem(row, TextColumn)->setData(AdRole, true);
    if (isRowChecked(row))
        setCheckFlag(row, QStringLiteral("0"));
}

QPixmap ResultsGrid::cellPicture(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    return it ? it->data(PictureRole).value<QPixmap>() : QPixmap();
}

QColor ResultsGrid::cellColour(int row, int column) const
{
    const QTableWidgetItem *it = item(row, column);
    if (!it)
        return QColor();
    const QVariant v = it->data(Qt::ForegroundRole);
    return v.isValid() ? v.value<QBrush>().color() : QColor();
}

ResultsGrid::Glyphs ResultsGrid::rowGlyphs(int row) const
{
    const QTableWidgetItem *it = item(row, IconColumn);
    return it ? unpackGlyphs(it->data(GlyphsRole).toInt()) : Glyphs {};
}

void ResultsGrid::setRedraw(bool on)
{
    m_redraw = on;
    setUpdatesEnabled(on);
}

int ResultsGrid::firstVisibleRow() const
{
    if (rowCount() == 0)
        return 0;
    const int row = rowAt(0);
    return row < 0 ? 0 : row;
}

void ResultsGrid::setFirstVisibleRow(int row)
{
    if (!rowExists(row))
        return;
    // Rows added since the last layout are not in the scroll range yet.
    updateGeometries();
    scrollTo(model()->index(row, TextColumn), QAbstractItemView::PositionAtTop);
}

// --- Drawing and layout --------------------------------------------------------------------------

int ResultsGrid::checkGlyphFor(int row) const
{
    if (!isCheckable(row))
        return 0;
    if (fZoneArmed && fPressedZone == 0 && fPressedRow == row)
        return 2;
    return isRowChecked(row) ? 3 : 1;
}

QPixmap ResultsGrid::newCanvas() const
{
    // The canvas has the sheet's pixels, so glyphs are copied one to one.
    const qreal dpr = m_buttons.devicePixelRatio();
    QPixmap canvas(QSize(qCeil(kCanvasWidth * dpr), qCeil(kCanvasHeight * dpr)));
    canvas.setDevicePixelRatio(dpr);
    return canvas;
}

void ResultsGrid::followScreenDensity()
{
    const qreal dpr = devicePixelRatioF();
    if (qFuzzyCompare(m_buttons.devicePixelRatio(), dpr))
        return;
    m_buttons = gridglyphs::renderButtons(dpr);
    for (QPixmap &canvas : m_listButtonsPB) {
        if (!canvas.isNull()) {
            canvas = newCanvas();
            canvas.fill(kBackground);
        }
    }
}

void ResultsGrid::paintCanvas(QPixmap &canvas, const Glyphs &glyphs) const
{
    using gridglyphs::glyphSource;
    QPainter p(&canvas);
    p.fillRect(0, 0, 100, 100, kBackground);
    const qreal dpr = m_buttons.devicePixelRatio();
    const QSizeF g(gridglyphs::kGlyphSize, gridglyphs::kGlyphSize);
    // Zone 0 holds the check box, zone 1 the open arrow, zone 2 the expand sign.
    if (glyphs.check != 0)
        p.drawImage(QRectF(QPointF(1, 1), g), m_buttons, glyphSource(gridglyphs::CheckColumn, glyphs.check, dpr));
    if (glyphs.open != 0)
        p.drawImage(QRectF(QPointF(1, 16), g), m_buttons, glyphSource(gridglyphs::OpenColumn, glyphs.open, dpr));
    if (glyphs.expand != 0)
        p.drawImage(QRectF(QPointF(1, 31), g), m_buttons, glyphSource(gridglyphs::ExpandColumn, glyphs.expand, dpr));
}

void ResultsGrid::setRowPicture(int row, const QPixmap &picture, const Glyphs &glyphs)
{
    QTableWidgetItem *it = ensureItem(row, IconColumn);
    it->setData(GlyphsRole, packGlyphs(glyphs));
    it->setData(PictureRole, picture);
}

void ResultsGrid::drawRowIcons(int openGlyph, int expandGlyph, int row)
{
    if (rowCount() == 0)
        return;
    if (row < 0)
        row = currentRow();
    if (!rowExists(row))
        return;
    if (!hasLink(row))
        openGlyph = 0;
    followScreenDensity();
    if (m_listButtonsPB[0].isNull())
        createRowIconBoxes();
    const Glyphs glyphs { openGlyph, expandGlyph, checkGlyphFor(row) };
    QPixmap &canvas = m_listButtonsPB[row % kCanvasCount];
    paintCanvas(canvas, glyphs);
    // The cell keeps what the canvas shows now; the next draw on this canvas does not change it.
    setRowPicture(row, canvas, glyphs);
}

void ResultsGrid::drawAllRowIcons(int openGlyph, int expandGlyph)
{
    if (rowCount() == 0)
        return;
    followScreenDensity();
    const bool wasOn = m_redraw;
    setRedraw(false);
    // Thousands of rows share a handful of looks: draw each look once.
    QHash<int, QPixmap> looks;
    auto bulk = std::make_unique<BulkChange>(model(), 0, rowCount() - 1);
    for (int r = 0; r < rowCount(); ++r) {
        const Glyphs glyphs { hasLink(r) ? openGlyph : 0, expandGlyph, checkGlyphFor(r) };
        const int key = packGlyphs(glyphs);
        auto it = looks.find(key);
        if (it == looks.end()) {
            QPixmap canvas = newCanvas();
            paintCanvas(canvas, glyphs);
            it = looks.insert(key, canvas);
        }
        setRowPicture(r, it.value(), glyphs);
    }
    bulk.reset();
    setRedraw(wasOn);
}

void ResultsGrid::refreshVisibleIcons()
{
    if (rowCount() == 0)
        return;
    const bool wasOn = m_redraw;
    setRedraw(false);
    const int first = firstVisibleRow();
    const int last = qMin(first + kCanvasCount - 1, rowCount() - 1);
    for (int r = first; r <= last; ++r)
        drawRowIcons(1, expandGlyphFor(r), r);
    setRedraw(wasOn);
}

int ResultsGrid::textColumnWidth(bool scrollBarShown) const
{
    const int tpp = qMax(1, m_state.twipsPerPixel);
    int twipsWidth = m_state.fResultsColWidth;
    if (scrollBarShown)
        twipsWidth -= tpp * m_state.fScrollBarWidth;
    return qRound(double(twipsWidth) / double(tpp));
}

void ResultsGrid::fitTextColumn()
{
    const bool overflow = verticalHeader()->length() > height();
    setColumnWidth(TextColumn, textColumnWidth(overflow));
}

void ResultsGrid::selectRow(int row)
{
    if (row < 0 || rowCount() == 0 || !rowExists(row))
        return;
    setCurrentCell(row, IconColumn, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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
    const int first = firstVisibleRow();
    if (row < first || row >= first + m_state.fPageRows)
        setFirstVisibleRow(row);
}

// --- Actions -------------------------------------------------------------------------------------

bool ResultsGrid::openResult(const QString &url, const std::function<void()> &notOpened)
{
    const QPointer<ResultsGrid> grid(this);
    return m_shell.openResult(
        m_state.fPathToDog, url,
        [this] { emit messageRequested(isPeopleSearch() ? kMailMessage : kOpeningResult); },
        [grid, url, notOpened] {
            if (!grid)
                return;
            if (notOpened)
                notOpened();
            QUrl target;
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
    const bool wasOpened = cellColour(row, TextColumn).isValid();
    const QPersistentModelIndex cell(model()->index(row, TextColumn));
    const bool started = openResult(link(row), [this, cell, wasOpened] {
        // No program took it after all: the result is not marked as read.
        if (!wasOpened && cell.isValid())
            ensureItem(cell.row(), TextColumn)->setData(Qt::ForegroundRole, QVariant());
    });
    if (started)
        markOpened();
}

void ResultsGrid::markOpened()
{
    const int row = currentRow();
    if (!rowExists(row))
        return;
    const bool wasOn = m_redraw;
    setRedraw(false);
    ensureItem(row, TextColumn)->setForeground(kOpened);
    setRedraw(wasOn);
}

void ResultsGrid::toggleCheck(int row)
{
    if (!isCheckable(row))
        return;
    const Glyphs before = rowGlyphs(row);
    setCellText(row, CheckColumn, isRowChecked(row) ? QStringLiteral("0") : QStringLiteral("1"));
    emit resultsChanged();
    drawRowIcons(
        before.open == 0 ? 1 : before.open, before.expand == 0 ? expandGlyphFor(row) : before.expand, row);
}

void ResultsGrid::expandOrCollapse(int row)
{
    if (!rowExists(row))
        return;
    if (isExpanded(row)) {
        drawRowIcons(1, 1, row);
        setCellText(row, ExpandedColumn, QStringLiteral("0"));
        setRowHeight(row, (rowHeight(row) - 2) / 3);
    } else {
        drawRowIcons(1, 3, row);
        setCellText(row, ExpandedColumn, QStringLiteral("1"));
        setRowHeight(row, 3 * rowHeight(row) + 2);
    }
    fitTextColumn();
}

bool ResultsGrid::resultKeysActive() const
{
    return rowCount() > 0 && !m_state.fChooseOpen && m_state.fFocusName == objectName()
        && (m_state.fResultsValid || m_state.fResultsOnDisplay) && rowExists(currentRow());
}

bool ResultsGrid::isPeopleSearch() const
{
    return searchTypeAt(m_state.fCurrentType) == SearchType::People;
}

bool ResultsGrid::copyCurrentResult()
{
    if (!resultKeysActive())
        return false;
    const int row = currentRow();
    QString text = hasLink(row) ? link(row) : cellText(row, TextColumn);
    // A saved copy's address is the one the page came from, as its description shows.
    if (text.startsWith(QLatin1String("file:"))) {
        for (const QString &line : cellText(row, TextColumn).split(QLatin1Char('\r'))) {
            if (line.startsWith(kSavedOffline))
                text = line.mid(kSavedOffline.size()).trimmed();
        }
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    return false;
}

bool ResultsGrid::toggleCurrentCheck()
{
    if (!resultKeysActive())
        return false;
    const int row = currentRow();
    bringIntoView(row);
    if (!isCheckable(row))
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
    if (m_transfer.isBusy() || rowCount() == 0)
        return;
    const bool wasOn = m_redraw;
    setRedraw(false);
    bool any = false;
    for (int r = 0; r < rowCount(); ++r) {
        if (hasLink(r) && !isAdRow(r)) {
            setCellText(r, CheckColumn, QStringLiteral("1"));
            any = true;
        }
    }
    if (any)
        emit resultsChanged();
    setRedraw(wasOn);
    refreshVisibleIcons();
}

void ResultsGrid::openCurrentResult()
{
    if (m_transfer.isBusy() || rowCount() == 0)
        return;
    const int row = currentRow();
    bringIntoView(row);
    openRow(row);
}

void ResultsGrid::showAdPlaceholder()
{
    if (rowCount() == 0)
        return;
    markAdRow(0);
    setCellText(0, TextColumn, kRetrievingAdvertisement);
}

bool ResultsGrid::DisplayAd(const QString &filename)
{
    if (rowCount() == 0)
        return false;
    const bool wasOn = m_redraw;
    setRedraw(false);
    const int remembered = currentRow();
    markAdRow(0);

    QTableWidgetItem *cell = ensureItem(0, TextColumn);
    cell->setText(QString());
    cell->setData(PictureRole, QVariant());

    // The file holds whatever the advertisement server sent: only a GIF decoder looks at it.
    QFile file(filename);
    QImage image;
    QString why;
    if (file.open(QIODevice::ReadOnly)) {
        QImageReader reader(&file, QByteArrayLiteral("gif"));
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
        why = reader.errorString();
    } else {
        why = file.errorString();
    }
    if (image.isNull()) {
        qCInfo(lcResults) << "advertisement not shown:" << filename << why;
        setRowHeight(0, 0);
    } else {
        setRowHeight(0, image.height() + kAdMargin);
        cell->setData(PictureRole, QPixmap::fromImage(image));
    }
    if (remembered >= 0)
        selectRow(remembered);
    setRedraw(wasOn);
    return !image.isNull();
}

PageStatus ResultsGrid::loadResultsPage(const QString &name)
{
    WaitCursor wait;
    setRedraw(false);
    const bool current = name == QLatin1String("results");
    const SavedSearchStore store(m_state.fPathToDog);

    // A name that could leave the store gives no path: the page then simply fails to load.
    const QString pagePath = m_state.fPathToDog.isEmpty() ? QString() : store.pagePath(name);
    const ResultsPage page = [&] {
        if (!pagePath.isEmpty())
            return readResultsPage(pagePath, current ? PageKind::CurrentSearch : PageKind::SavedSearch,
                searchTypeAt(m_state.fCurrentType) == SearchType::Stocks);
        ResultsPage none;
        none.status = PageStatus::Failed;
        return none;
    }();
    if (page.status == PageStatus::Failed)
        qCInfo(lcResults) << "results page not read:" << name << page.failure;

    // The form takes the search back before the rows come: its type change must not clear them.
    if (!current)
        emit savedPageRead(page, name);

    if (!page.engineLabel.isEmpty()) {
        emit engineLabelChanged(pageText(page.engineLabel));
        setEngineLink(pageText(page.engineLink));
    }

    addRows(page);
    const bool hasAd = page.adRow >= 0 && !page.adUrl.isEmpty();
    if (hasAd && current) {
        emit tipRequested(kTipConnectingToServer, std::nullopt);
    } else if (hasAd) {
        // A saved search brings its own copy of the picture.
        DisplayAd(store.adImagePath(name));
    }

    if (page.status == PageStatus::Results && rowCount() > 0) {
        drawAllRowIcons(1, 1);
        refreshVisibleIcons();
        if (!current) {
            const QString checkPath = store.checkFilePath(name);
            if (!checkPath.isEmpty()) {
                if (const auto checks = readCheckFile(checkPath, rowCount())) {
                    for (int row = 0; row < checks->size(); ++row)
                        setCellText(row, CheckColumn, QString::number(checks->at(row)));
                    refreshVisibleIcons();
                }
            }
        }
        fitTextColumn();
        selectRow(rowHeight(0) == 0 ? 1 : 0);
        emit resultsShown();
        setFocus();
        setRedraw(true);
        viewport()->update();
        if (hasAd && current) {
            emit advertisementRequested(page.adUrl,
                platform::dataPath(m_state.fPathToDog, QStringLiteral("\\Searches\\results\\ad.gif")));
        }
        return page.status;
    }

    clearResults();
    switch (page.status) {
    case PageStatus::Nothing:
    case PageStatus::Error:
    case PageStatus::Unreachable:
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
    if (!m_engineLink.isEmpty())
        openResult(m_engineLink);
}

void ResultsGrid::enginLinkMouseMove()
{
    emit tipRequested(50, std::nullopt);
}

// --- Pointer -------------------------------------------------------------------------------------

int ResultsGrid::zoneAt(QPoint pos) const
{
    return (pos.y() - rowTopAt(pos.y())) / kZoneHeight;
}

bool ResultsGrid::zoneAllowed(int zone, int row) const
{
    switch (zone) {
    case 0:
        return isCheckable(row);
    case 1:
        return hasLink(row);
    case 2:
        return rowExists(row);
    default:
        return false;
    }
}

void ResultsGrid::armZone(bool armed)
{
    const int row = fPressedRow;
    fZoneArmed = armed;
    const int open = armed && fPressedZone == 1 ? 2 : 1;
    const int expand = armed && fPressedZone == 2 ? 2 : expandGlyphFor(row);
    drawRowIcons(open, expand, row); // a pressed check box comes from the armed state
}

void ResultsGrid::gridMouseDown(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    if (rowCount() == 0)
        return;
    const int under = rowAt(pos.y());
    fPressedRow = under < 0 ? 0 : under;
    if (fPressedRow != currentRow())
        selectRow(fPressedRow);
    if (under < 0 || pos.x() >= kZoneRight)
        return;
    const int zone = zoneAt(pos);
    if (!zoneAllowed(zone, fPressedRow))
        return;
    fPressedZone = zone;
    armZone(true);
}

void ResultsGrid::gridMouseMove(Qt::MouseButtons buttons, QPoint pos)
{
    if (rowCount() == 0)
        return;
    const int under = rowAt(pos.y());
    if (buttons == Qt::NoButton) {
        if (under < 0)
            return;
        if (pos.x() > kZoneLeft && pos.x() < kZoneRight) {
            // The tip speaks of the row under the pointer.
            switch (zoneAt(pos)) {
            case 0:
                if (isCheckable(under))
                    emit tipRequested(39, std::nullopt);
                break;
            case 1:
                if (hasLink(under))
                    emit tipRequested(isPeopleSearch() ? 51 : 40, std::nullopt);
                break;
            case 2:
                emit tipRequested(41, std::nullopt);
                break;
            default:
                break;
            }
        } else {
            // The tip line lays out what it shows, like the grid: a page's link is cut alike.
            emit tipRequested(0, shownText(link(under)));
        }
        return;
    }
    if (!(buttons & Qt::LeftButton) || fPressedZone < 0)
        return;

    const bool overPressed = under == fPressedRow && pos.x() >= kZoneLeft && pos.x() <= kZoneRight;
    if (!overPressed) {
        if (fZoneArmed)
            armZone(false);
        return;
    }
    const int zone = zoneAt(pos);
    if (zone != fPressedZone) {
        if (fZoneArmed)
            armZone(false);
    } else if (!fZoneArmed && zoneAllowed(zone, fPressedRow)) {
        armZone(true);
    }
}

void ResultsGrid::gridMouseUp(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    if (fZoneArmed && rowExists(fPressedRow)) {
        const int row = fPressedRow;
        const int zone = fPressedZone;
        // The press is over before the action runs: the glyphs drawn from here on are normal.
        fZoneArmed = false;
        fPressedZone = -1;
        switch (zone) {
        case 0:
            toggleCheck(row);
            break;
        case 1:
            drawRowIcons(1, expandGlyphFor(row), row);
            openRow(row);
            break;
        case 2:
            expandOrCollapse(row);
            break;
        default:
            break;
        }
    }
    fZoneArmed = false;
    fPressedZone = -1;
}

void ResultsGrid::gridDblClick(QPoint pos)
{
    if (rowCount() == 0)
        return;
    if (pos.y() < 0 || pos.y() >= height() || pos.x() <= kDoubleClickLeft)
        return;
    openRow(currentRow());
}

void ResultsGrid::mousePressEvent(QMouseEvent *event)
{
    // The grid keeps its own press rules: no drag selection, no editing.
    gridMouseDown(event->button(), event->position().toPoint());
    event->accept();
}

void ResultsGrid::mouseMoveEvent(QMouseEvent *event)
{
    gridMouseMove(event->buttons(), event->position().toPoint());
    event->accept();
}

void ResultsGrid::mouseReleaseEvent(QMouseEvent *event)
{
    gridMouseUp(event->button(), event->position().toPoint());
    event->accept();
}

void ResultsGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        gridDblClick(event->position().toPoint());
    event->accept();
}

void ResultsGrid::keyPressEvent(QKeyEvent *event)
{
    // Moving through the rows is the grid's own; every other key belongs to the window's
    // handlers, and the grid's built-in copy would overwrite what Ctrl+C put on the clipboard.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)))
            QTableWidget::keyPressEvent(event);
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        // The table's own Home and End move along the row's cells; in a list of results they
        // mean the first and the last result.
        if (!(event->modifiers() & Qt::AltModifier))
            goToEnd(event->key() == Qt::Key_End);
        break;
    default:
        if (isTypedText(event)) {
            emit textTyped(event);
            return;
        }
        break;
    }
    event->accept();
}

bool ResultsGrid::isTypedText(const QKeyEvent *event)
{
    // Space, "+" and the keys with Ctrl, Alt or Meta are the results' own.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    if (text.isEmpty() || text == QLatin1String(" ") || text == QLatin1String("+"))
        return false;
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return true;
}

void ResultsGrid::goToEnd(bool last)
{
    int row = last ? rowCount() - 1 : 0;
    const int step = last ? -1 : 1;
    // A hidden row (the advertisement without a picture) is never the one chosen.
    while (rowExists(row) && (isRowHidden(row) || rowHeight(row) == 0))
        row += step;
    if (!rowExists(row))
        return;
    selectRow(row);
    scrollTo(model()->index(row, IconColumn), last ? PositionAtBottom : PositionAtTop);
}

void ResultsGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableWidget::scrollTo(index, hint);
    // The rows only ever scroll up and down: a sideways shift would cut the check boxes off.
    horizontalScrollBar()->setValue(0);
}

void ResultsGrid::focusInEvent(QFocusEvent *event)
{
    QTableWidget::focusInEvent(event);
    // Reached from the keyboard with no row chosen: the first result row is, so that the
    // result keys have one to act on.
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && selectedItems().isEmpty()) {
        for (int r = 0; r < rowCount(); ++r) {
            if (!isRowHidden(r) && rowHeight(r) > 0) {
                selectRow(r);
                break;
            }
        }
    }
    emit focusNameChanged(objectName());
    viewport()->update(QRect(0, 0, 20, 1000));
}

void ResultsGrid::focusOutEvent(QFocusEvent *event)
{
    QTableWidget::focusOutEvent(event);
    viewport()->update(QRect(0, 0, 20, 1000));
}
