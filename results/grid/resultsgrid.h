// The results grid: one row per result, its icon cell, check marks, expansion, and the actions
// that open a result; the advertisement picture in row 0; and showing a results page.
#pragma once

#include "platform/shell.h"
#include "results/resultspage.h"

#include <QImage>
#include <QPixmap>
#include <QTableWidget>
#include <array>
#include <functional>
#include <optional>

struct GadgetState;
struct TransferState;

class ResultsGrid final : public QTableWidget
{
    Q_OBJECT
public:
    // Columns: 0 icons, 1 title and description, then hidden: 2 link, 3 check flag, 4 expanded
    // flag, 5-9 unused.
    enum Column { IconColumn = 0, TextColumn = 1, LinkColumn = 2, CheckColumn = 3, ExpandedColumn = 4 };
    static constexpr int kColumnCount = 10;

    static constexpr int kRowHeight = 50; // pixels, a collapsed row
    static constexpr int kIconColumnWidth = 20; // pixels
    static constexpr int kZoneHeight = 15; // pixels, each of the icon cell's three zones
    static constexpr int kZoneRight = 15; // pixels: the zones end here
    static constexpr int kZoneLeft = 3; // pixels: the tips and drags start after here
    static constexpr int kDoubleClickLeft = 18; // pixels: double-clicks left of this do not open
    static constexpr int kCanvasCount = 6; // icon canvases, one per row on screen
    static constexpr int kCanvasWidth = kIconColumnWidth;
    static constexpr int kCanvasHeight = kRowHeight;
    static constexpr int kAdMargin = 5; // pixels added below the advertisement picture
    // The grid shows at most this many characters of a text line and this many lines of a result
    // (the page on disk keeps the whole text): laying out megabytes at every paint would stop
    // the window.
    static constexpr int kMaxShownLineLength = 4000;
    static constexpr int kMaxShownLines = 200;

    // The advertisement row's text while its picture is fetched.
    static const QString kRetrievingAdvertisement;
    static const QString kMailMessage; // message strip texts of openResult
    static const QString kOpeningResult;
    // How a saved copy's description names the address it came from.
    static const QString kSavedOffline;
    // Shown in the bad-results panel and on the tip line for a page that gives nothing to show.
    static const QString kUnreadablePageText;
    static constexpr int kTipConnectingToServer = 34;

    // Icon glyph numbers: 0 none; open 1 normal, 2 pressed; expand 1 plus, 2 pressed, 3 minus.
    struct Glyphs {
        int open = 0;
        int expand = 0;
        int check = 0; // 0 none (a row that cannot be checked), 1 empty, 2 pressed, 3 checked
    };

    // The grid reads the window's state and whether a transfer runs; both must outlive it.
    ResultsGrid(const GadgetState &state, const TransferState &transfer, QWidget *parent = nullptr);
    ~ResultsGrid() override;

    // Opens results and writes the launch file; tests replace its opener.
    platform::Shell &shell() { return m_shell; }

    // Once at start-up, after the window knows its scale: row height, column widths, empty grid.
    void setupGrid();
    // Makes the six icon canvases; false when the pictures cannot be had.
    bool createRowIconBoxes();

    // --- Rows -------------------------------------------------------------------------------
    // Appends one row; returns its index. An expanded row is made three lines tall.
    int addRow(const QString &text, const QString &link = {}, bool expanded = false);
    // Appends every row of a parsed page in one step, with redrawing off. The page's
    // advertisement row is marked as such.
    void addRows(const ResultsPage &page);
    // A result text as the grid shows it: each line cut to kMaxShownLineLength characters, at
    // most kMaxShownLines lines; a cut ends in an ellipsis.
    static QString shownText(const QString &text);
    // Removes every row.
    void clearResults();

    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    // Cell index = row * column count + column.
    QString cellIndexText(int index) const;
    QString link(int row) const { return cellText(row, LinkColumn); }
    // A flag column read as a number, the way the files and the other parts read it ("" is 0).
    int flag(int row, int column) const;
    static int flagValue(const QString &text);

    // Row queries; all false on an empty grid or a row that does not exist.
    bool hasLink(int row) const;
    bool isMailLink(int row) const;
    bool isExpanded(int row) const;
    bool isChecked() const; // the current row
    bool isRowChecked(int row) const;
    // The advertisement's row: it never carries a check mark, whatever key, click or check file
    // tries to set one, so its link never reaches the downloader.
    bool isAdRow(int row) const;
    void markAdRow(int row);
    // A row whose check mark the user can set by click or Space: a link that is not a mail link,
    // on a row that is not the advertisement.
    bool isCheckable(int row) const { return hasLink(row) && !isMailLink(row) && !isAdRow(row); }
    // True when no row is check-marked. The marks in the check column are the only record of
    // what is checked; checksChanged tells when the answer changes.
    bool noResultChecked() const { return m_checkedRows == 0; }

    // The picture of a cell (icons in column 0, the advertisement in row 0's text cell).
    QPixmap cellPicture(int row, int column) const;
    // Per-cell colour; markOpened paints the opened result's text cell yellow.
    QColor cellColour(int row, int column) const;
    Glyphs rowGlyphs(int row) const;
    const QImage &buttons() const { return m_buttons; }

    // Redraw switch: bulk changes switch it off around them.
    bool redraw() const { return m_redraw; }
    void setRedraw(bool on);

    int firstVisibleRow() const;
    void setFirstVisibleRow(int row);

    // --- Drawing and layout ---------------------------------------------------------------------
    // Draws a row's icon cell on canvas row mod 6; row -1 is the current row. A row without a
    // link gets no open glyph.
    void drawRowIcons(int openGlyph, int expandGlyph, int row = -1);
    // The same glyphs for every row at once (after a page load), sharing one picture per look.
    void drawAllRowIcons(int openGlyph, int expandGlyph);
    // Redraws the rows on screen from their flags.
    void refreshVisibleIcons();
    // Narrows the text column by the scroll bar while the rows no longer fit.
    void fitTextColumn();
    int textColumnWidth(bool scrollBarShown) const;

    // Makes row current with the whole row selected (nothing for -1 or an empty grid).
    void selectRow(int row);
    // Top (pixels, from the grid's top) of the row whose span holds y; 0 when none does.
    int rowTopAt(int y) const;
    // Brings a row within the first fPageRows rows on screen.
    void bringIntoView(int row);

    // --- Actions --------------------------------------------------------------------------------
    // Opens a link in the browser or mail program; false (and nothing done) for a link that is
    // not a web, ftp or mail address. When the desktop has no program for it (at once or when
    // it answers), the tip line and the message strip say so after notOpened has run.
    bool openResult(const QString &url, const std::function<void()> &notOpened = {});
    // Opens a row's link and marks the row as opened, unless no program takes it.
    void openRow(int row);
    // Marks the current row as opened.
    void markOpened();
    void toggleCheck(int row);
    void expandOrCollapse(int row);

    // The window's keys on the current result. They act only while the grid has the focus, holds
    // rows of a page on display and the choose panel is shut; each returns whether it consumed
    // the key.
    // The current result's link, or the text of a row without one, to the clipboard; the key goes
    // on.
    bool copyCurrentResult();
    // Brings the current row into view and toggles its mark when it can carry one.
    bool toggleCurrentCheck();
    bool expandCurrentResult();
    // The window's keys on all results; nothing while a transfer runs, and the key goes on.
    // Marks every row with a link, mail links included.
    void checkAllResults();
    void openCurrentResult();
    // A key that types text (a printable character without Ctrl, Alt or Meta, other than Space
    // and "+", which the results use).
    static bool isTypedText(const QKeyEvent *event);
    // Makes the first (or the last) result current and brings it into view.
    void goToEnd(bool last);

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // Shows an advertisement image file in row 0; anything that is not a GIF picture hides the row.
    // True when the picture is shown.
    bool DisplayAd(const QString &filename);
    // Row 0 shows the placeholder text while its picture is fetched.
    void showAdPlaceholder();

    // Reads and shows a results page: name is "results" (the current search) or a saved search's
    // display name. A page with rows is shown in the grid (a saved one with its check marks and
    // picture, the current one fetches its picture); any other page empties the grid and asks for
    // the bad-results panel. A saved search's page first asks the form to restore the search.
    PageStatus loadResultsPage(const QString &name);

    // The search engine's link, shown through the engine logo of the window.
    void setEngineLink(const QString &url) { m_engineLink = url; }
    QString engineLink() const { return m_engineLink; }
    void enginLinkClick();
    void enginLinkMouseMove();

    // --- Pointer notifications (grid coordinates in pixels) --------------------------------------
    void gridMouseDown(Qt::MouseButton button, QPoint pos);
    void gridMouseMove(Qt::MouseButtons buttons, QPoint pos);
    void gridMouseUp(Qt::MouseButton button, QPoint pos);
    void gridDblClick(QPoint pos);
    // The press under way in the icon cell: its row, its zone (-1 none, 0 check, 1 open,
    // 2 expand) and whether the pointer is still over that zone.
    int pressedRow() const { return fPressedRow; }
    int pressedZone() const { return fPressedZone; }
    bool zoneArmed() const { return fZoneArmed; }

signals:
    // Whether any row is check-marked has changed, whatever set or cleared the mark.
    void checksChanged(bool anyChecked);
    // The user changed a mark: the results differ from what was saved.
    void resultsChanged();
    // The grid took the focus: the window's focus name is now the grid's.
    void focusNameChanged(const QString &name);
    // A tip for the tip line; tipString replaces the table's text.
    void tipRequested(int tipNum, const std::optional<QString> &tipString);
    // A text for the message strip under the results.
    void messageRequested(const QString &text);
    // Text typed while the grid has the focus: it belongs to a new search, not to the results.
    void textTyped(QKeyEvent *event);

    // What a page load asks of the other parts, in the order it asks.
    // A saved search's page was read: its header restates the search, for the form.
    void savedPageRead(const ResultsPage &page, const QString &name);
    // The page names its search engine.
    void engineLabelChanged(const QString &label);
    // The rows are ready: the grid wants to be shown with its header and footer.
    void resultsShown();
    // The page has no rows to show: the bad-results panel says why, and the grid is hidden.
    // nothingMatched: the search found nothing (the panel offers its hints).
    void badResultsRequested(const QString &text, bool nothingMatched);
    // The current search's advertisement is to be fetched into targetFile.
    void advertisementRequested(const QByteArray &url, const QString &targetFile);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QTableWidgetItem *ensureItem(int row, int column);
    bool rowExists(int row) const { return row >= 0 && row < rowCount(); }
    int zoneAt(QPoint pos) const;
    int expandGlyphFor(int row) const { return isExpanded(row) ? 3 : 1; }
    int checkGlyphFor(int row) const;
    void paintCanvas(QPixmap &canvas, const Glyphs &glyphs) const;
    void setRowPicture(int row, const QPixmap &picture, const Glyphs &glyphs);
    bool zoneAllowed(int zone, int row) const;
    void armZone(bool armed);
    bool resultKeysActive() const;
    // People results are e-mail addresses: opening one writes mail, and the tips say so.
    bool isPeopleSearch() const;
    void setCheckFlag(int row, const QString &text);
    void recountChecks();
    void setCheckedRows(int count);
    // A canvas of the icon column in the glyph sheet's pixels.
    QPixmap newCanvas() const;
    // The glyphs are drawn again when the grid shows on a screen of another density.
    void followScreenDensity();

    const GadgetState &m_state;
    const TransferState &m_transfer;
    platform::Shell m_shell;
    QImage m_buttons; // the glyph sheet
    std::array<QPixmap, kCanvasCount> m_listButtonsPB;
    bool m_redraw = true;
    QString m_engineLink;
    int m_checkedRows = 0;
    bool m_writingCheck = false; // a check flag is being written here; its count is kept already
    int fPressedRow = 0; // row of the last mouse down on the grid
    int fPressedZone = -1; // icon-cell zone pressed: -1 none, 0 check, 1 open, 2 expand
    bool fZoneArmed = false; // the pointer is still over the pressed zone
};
