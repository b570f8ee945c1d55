// The results grid: the view of the results model, with the icon cell's zones under the pointer,
// the result keys, the focus, the tips, and the actions that open and copy a result; and showing
// a results page.
#pragma once

#include "platform/shell.h"
#include "results/grid/resultsdelegate.h"
#include "results/resultsmodel.h"
#include "results/resultspage.h"

#include <QTableView>
#include <functional>
#include <optional>

class ResultsGrid final : public QTableView
{
    Q_OBJECT
public:
    enum Column { IconColumn = ResultsModel::IconColumn, TextColumn = ResultsModel::TextColumn };

    static constexpr int kRowHeight = ResultsDelegate::kRowHeight;
    static constexpr int kIconColumnWidth = 20; // pixels
    static constexpr int kZoneHeight = ResultsDelegate::kZoneHeight;
    static constexpr int kZoneRight = 15; // pixels: the zones end here
    static constexpr int kZoneLeft = 3; // pixels: the tips and drags start after here
    static constexpr int kDoubleClickLeft = 18; // pixels: double-clicks left of this do not open
    static constexpr int kAdMargin = ResultsDelegate::kAdMargin;
    static constexpr int kMaxShownLineLength = ResultsModel::kMaxShownLineLength;
    static constexpr int kMaxShownLines = ResultsModel::kMaxShownLines;

    static const QString kMailMessage; // message strip texts of openResult
    static const QString kOpeningResult;
    // How a saved copy's description names the address it came from.
    static const QString kSavedOffline;
    // Shown in the bad-results panel and on the tip line for a page that gives nothing to show.
    static const QString kUnreadablePageText;
    static constexpr int kTipConnectingToServer = 34;

    // The window's measures the grid lays itself out by.
    struct Layout {
        int textTwips = 0; // the text column's width
        int scrollBarWidth = 0; // pixels
        int twipsPerPixel = 15;
        int pageRows = 0; // rows that keyboard paging moves by
    };
    // What the grid asks of the window; each is asked when needed, so it follows the window.
    struct Hooks {
        std::function<bool()> busy; // a transfer runs: the keys on all results rest
        std::function<bool()>
            resultKeysAllowed; // the focus is the grid's, results are shown, no panel over them
        std::function<bool()> peopleSearch; // results are e-mail addresses: opening one writes mail
        std::function<bool()> stocksSearch; // the page is read as a stocks page
        std::function<QString()> dataFolder;
        std::function<Layout()> layout;
    };

    explicit ResultsGrid(Hooks hooks, QWidget *parent = nullptr);
    ~ResultsGrid() override;

    ResultsModel &results() { return *m_model; }
    const ResultsModel &results() const { return *m_model; }
    int rowCount() const { return m_model->rowCount(); }
    int currentRow() const { return currentIndex().row(); }
    // What the icon cell of a row shows now.
    ResultsDelegate::Glyphs rowGlyphs(int row) const;
    const QImage &glyphSheet() const { return m_delegate->glyphSheet(); }

    // Opens results and writes the launch file; tests replace its opener.
    platform::Shell &shell() { return m_shell; }

    // Once at start-up, after the window knows its scale: row height, column widths, empty grid.
    void setupGrid();
    void clearResults();

    // Redraw switch: bulk changes switch it off around them.
    bool redraw() const { return m_redraw; }
    void setRedraw(bool on);

    int firstVisibleRow() const;
    void setFirstVisibleRow(int row);
    // Narrows the text column by the scroll bar while the rows no longer fit.
    void fitTextColumn();
    // Makes row current with the whole row selected (nothing for -1 or an empty grid).
    void selectRow(int row);
    // Top (pixels, from the grid's top) of the row whose span holds y; 0 when none does.
    int rowTopAt(int y) const;
    // Brings a row within the first page of rows on screen.
    void bringIntoView(int row);

    // Opens a link in the browser or mail program; false (and nothing done) for a link that is
    // not a web, ftp or mail address. When the desktop has no program for it (at once or when
    // it answers), the tip line and the message strip say so after notOpened has run.
    bool openResult(const QString &url, const std::function<void()> &notOpened = {});
    // Opens a row's link and marks the row as opened, unless no program takes it.
    void openRow(int row);
    void toggleCheck(int row);
    void expandOrCollapse(int row);

    // The window's keys on the current result. They act only while the window allows them and
    // a row is current; each returns whether it consumed the key.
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

    // The press under way in the icon cell: its row, its zone and whether the pointer is still
    // over that zone.
    int pressedRow() const { return m_pressedRow; }
    int pressedZone() const { return m_pressedZone; }
    bool zoneArmed() const { return m_zoneArmed; }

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
    bool rowExists(int row) const { return m_model->exists(row); }
    Layout layout() const;
    bool busy() const { return m_hooks.busy && m_hooks.busy(); }
    bool isPeopleSearch() const { return m_hooks.peopleSearch && m_hooks.peopleSearch(); }
    int textColumnWidth(bool scrollBarShown) const;
    ResultsDelegate::Zone zoneAt(QPoint pos) const;
    bool zoneAllowed(int zone, int row) const;
    void armZone(bool armed);
    bool resultKeysActive() const;
    // Row heights follow the rows' expansion and advertisement picture.
    void fitRowHeights(int first, int last);
    void announceCheck(int row);
    void rowsChanged(const QModelIndex &from, const QModelIndex &to, const QList<int> &roles);
    void showAdvertisement(const QImage &picture);
    void pressAt(QPoint pos);
    void hoverAt(QPoint pos);
    void dragTo(QPoint pos);
    void releaseZone();

    Hooks m_hooks;
    ResultsModel *m_model;
    ResultsDelegate *m_delegate;
    platform::Shell m_shell;
    bool m_redraw = true;
    QString m_engineLink;
    int m_pressedRow = 0; // row of the last mouse down on the grid
    int m_pressedZone = ResultsDelegate::NoZone; // icon-cell zone pressed
    bool m_zoneArmed = false; // the pointer is still over the pressed zone
};
