// Results grid: row heights, text column width, icon zones, check marks, keys, opening results,
// the icon pictures and the advertisement row.
#include "gridwindow.h"
#include "results/grid/resultsgrid.h"
#include "results/resultspage.h"
#include "search/searchtype.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Row links used throughout: kWeb for the ordinary linked row, kMail for the row that goes to the
// mail program.
const QString kWeb = QStringLiteral("http://www.example.com/one");
const QString kMail = QStringLiteral("mailto:pat@example.com");

// Zone centres in the icon cell of a row whose top is at y.
QPoint zonePoint(int rowTop, int zone, int x = 8)
{
    // Zones are stacked kZoneHeight pixels apart from the row's top, and the +7 lands inside a
    // zone rather than on its edge. Zone 2 of a row whose top is at 50 gives y = 50 + 2 *
    // kZoneHeight + 7. The default x of 8 falls inside the 20-pixel icon column.
    return QPoint(x, rowTop + zone * ResultsGrid::kZoneHeight + 7);
}

} // namespace

// Each slot runs on a fresh grid built by init and torn down by cleanup. The helpers below drive
// the grid with synthetic mouse events sent to its viewport.
class TestGridResults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setupShapesTheGrid();
    void addRowsFromParsedPage();
    void expandCollapseHeights();
    void fitTextColumnFollowsRowHeights();
    void rowTopAtFollowsScrolling();
    void zonePressArmDisarmRelease();
    void zoneReleaseActions_data();
    void zoneReleaseActions();
    void rowWithoutLink();
    void mailRowsCheckOnlyByAltA();
    void checksChangedOnFirstMarkAndLastUncheck();
    void shownTextIsCut_data();
    void shownTextIsCut();
    void ctrlCCopies_data();
    void ctrlCCopies();
    void resultsKeysNeedFocusAndResults_data();
    void resultsKeysNeedFocusAndResults();
    void doubleClick_data();
    void doubleClick();
    void openRefusesUnsafeLinks_data();
    void openRefusesUnsafeLinks();
    void openedMessageFollowsSearchType();
    void hoverTips();
    void focusNamesTheGrid();
    void engineLink();
    void keysOnAllResultsIdleWhileBusy();
    void iconPicturesShowGlyphs();
    void visibleIconsFollowScrolling();
    void displayAd_data();
    void displayAd();
    void displayAdOnEmptyGrid();

private:
    // Press and release carry the left button both as the trigger and in the held-buttons set. A
    // drag is a move with the left button still held, and a hover is a move with nothing held, so
    // the grid can tell a press being dragged from a plain pointer move.
    void press(QPoint p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void drag(QPoint p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void hover(QPoint p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void release(QPoint p) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void click(QPoint p)
    {
        press(p);
        release(p);
    }
    // Mirrors the event sequence of a real double-click: press, release, double-click, release.
    // The grid therefore sees a first press and release before the double-click itself.
    void doubleClickAt(QPoint p)
    {
        press(p);
        release(p);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The global position is mapped from the viewport so the event agrees with the screen. The
        // event goes straight to the viewport because an item view receives its mouse input there.
        QMouseEvent ev(
            type, QPointF(p), QPointF(m_grid->viewport()->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_grid->viewport(), &ev);
    }
    // Three rows: a web link, a mail link, and one without a link.
    void fillThree()
    {
        m_grid->results().appendRow(QStringLiteral("Web result\rIts description"), kWeb);
        m_grid->results().appendRow(QStringLiteral("Pat\rpat@example.com"), kMail);
        m_grid->results().appendRow(QStringLiteral("No link here"));
        m_grid->selectRow(0);
    }
    // Viewport y of the row's top; it moves as the grid scrolls.
    int rowTop(int row) const { return m_grid->rowViewportPosition(row); }

    // Owned here: created in init and deleted in cleanup for every test function.
    QTemporaryDir *m_dog = nullptr;
    GridWindow *m_host = nullptr;
    ResultsGrid *m_grid = nullptr;
    // Every URL the grid asks to open lands here instead of starting a program.
    QList<QUrl> m_opened;
};

// The window's dog path is a temporary directory holding Searches/results; opening a result writes
// Searches/launch.url beneath it. The host exists before the grid because the hooks read the
// host's state. attach runs before setupGrid and before any row exists, so every grid signal from
// then on updates the host. The 286-pixel height is what fitTextColumn measures the rows against.
void TestGridResults::init()
{
    m_dog = new QTemporaryDir;
    QVERIFY(QDir(m_dog->path()).mkpath(QStringLiteral("Searches/results")));
    m_host = new GridWindow;
    m_host->state.fPathToDog = m_dog->path();
    m_grid = new ResultsGrid(m_host->hooks());
    m_host->attach(*m_grid);
    m_grid->resize(456, 286);
    m_grid->setupGrid();
    m_opened.clear();
    // Returning true reports the open as successful, so the grid goes on to show its message and
    // mark the row.
    m_grid->shell().setUrlOpener([this](const QUrl &u) {
        m_opened << u;
        return true;
    });
    // The window must be exposed before viewport grabs, focus and mapToGlobal give real results.
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid));
}

void TestGridResults::cleanup()
{
    // The grid goes first. Its connections to the host's lambdas use the grid as context, so they
    // are gone before the host they capture is deleted.
    delete m_grid;
    delete m_host;
    delete m_dog;
}

void TestGridResults::setupShapesTheGrid()
{
    QCOMPARE(m_grid->objectName(), QStringLiteral("results"));
    QCOMPARE(m_grid->model()->columnCount(), 2);
    QCOMPARE(m_grid->rowCount(), 0);
    QCOMPARE(m_grid->columnWidth(0), 20);
    // 6445 twips less a 16-pixel scroll bar, at 15 twips per pixel.
    QCOMPARE(m_grid->columnWidth(1), 414);
    // appendRow returns the new row's index, and a collapsed row is 50 pixels high.
    QCOMPARE(m_grid->rowHeight(m_grid->results().appendRow(QStringLiteral("a"))), 50);

    // Queries on missing rows are false, not a crash.
    QVERIFY(!m_grid->results().hasLink(7));
    QVERIFY(!m_grid->results().isExpanded(-1));
    // After clearResults there is no current row and no row 0, yet isChecked and rowGlyphs still
    // answer, with false and with no check glyph.
    m_grid->clearResults();
    QVERIFY(!m_grid->results().isChecked(m_grid->currentRow()));
    QCOMPARE(m_grid->rowGlyphs(0).check, 0);
}

// The page is split at its HR lines. An IMG section becomes an advertisement row holding the
// placeholder text and the image address. The quote section's lines are joined with carriage
// returns, and its A HREF becomes the link.
void TestGridResults::addRowsFromParsedPage()
{
    const QByteArray page = "<HR>\r\n<IMG SRC=\"http://ads.example.com/ad.gif\">\r\n<HR>\r\n"
                            "<H1>Quote ACME</H1>\r\n<P>12.5\r\n<P>up 0.5\r\n"
                            "<A HREF=\"http://quotes.example.com/acme\">\r\n<HR>\r\n";
    const ResultsPage parsed = parseResultsPage(page, PageKind::CurrentSearch, true);
    QCOMPARE(parsed.rowCount(), 2);

    m_grid->results().appendPage(parsed);
    QVERIFY(m_grid->redraw());
    QCOMPARE(m_grid->rowCount(), 2);
    QCOMPARE(m_grid->results().text(0), ResultsModel::kRetrievingAdvertisement);
    QCOMPARE(m_grid->results().link(0), QStringLiteral("http://ads.example.com/ad.gif"));
    QCOMPARE(m_grid->results().text(1), QStringLiteral("Quote ACME\r12.5\rup 0.5"));
    QCOMPARE(m_grid->results().link(1), QStringLiteral("http://quotes.example.com/acme"));
    // A stocks page comes expanded.
    QVERIFY(m_grid->results().isExpanded(1));
    // An expanded row is 152 pixels high.
    QCOMPARE(m_grid->rowHeight(1), 152);
    // The advertisement's row carries no check box.
    QVERIFY(m_grid->results().isAdvertisement(0));
    QCOMPARE(m_grid->rowGlyphs(0).check, 0);
    QCOMPARE(m_grid->rowGlyphs(1).check, 1);
}

// The expand glyph is 3 while expanded and 1 while collapsed; heights switch between 152 and 50.
void TestGridResults::expandCollapseHeights()
{
    fillThree();
    m_grid->expandOrCollapse(0);
    QCOMPARE(m_grid->rowHeight(0), 152);
    QVERIFY(m_grid->results().isExpanded(0));
    QCOMPARE(m_grid->rowGlyphs(0).expand, 3);
    m_grid->expandOrCollapse(0);
    QCOMPARE(m_grid->rowHeight(0), 50);
    QVERIFY(!m_grid->results().isExpanded(0));
    QCOMPARE(m_grid->rowGlyphs(0).expand, 1);

    // Keypad "+" does the same to the current row; a row without a link expands too.
    m_grid->selectRow(2);
    // expandCurrentResult toggles the current row and returns true when it acted.
    QVERIFY(m_grid->expandCurrentResult());
    QCOMPARE(m_grid->rowHeight(2), 152);
    QVERIFY(m_grid->expandCurrentResult());
    QCOMPARE(m_grid->rowHeight(2), 50);

    // The height follows the model, whatever changes the row.
    QSignalSpy changed(m_grid->model(), &QAbstractItemModel::dataChanged);
    m_grid->results().setExpanded(1, true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(changed.at(0).at(2).value<QList<int>>().contains(ResultsModel::ExpandedRole));
    QCOMPARE(m_grid->rowHeight(1), 152);
    m_grid->results().setExpanded(1, false);
    QCOMPARE(m_grid->rowHeight(1), 50);
}

// Five collapsed rows take 5 * 50 = 250 pixels. That fits in 286, so no scroll bar is needed and
// the column widens to 430.
void TestGridResults::fitTextColumnFollowsRowHeights()
{
    for (int i = 0; i < 5; ++i)
        m_grid->results().appendRow(QStringLiteral("row %1").arg(i), kWeb);
    m_grid->fitTextColumn();
    QCOMPARE(m_grid->columnWidth(1), 430); // 250 pixels of rows fit in 286
    m_grid->expandOrCollapse(1);
    QCOMPARE(m_grid->columnWidth(1), 414); // 352 pixels no longer fit: room for the scroll bar
    // Rows now come to 3 * 50 + 2 * 152 = 454 pixels, still too tall.
    m_grid->expandOrCollapse(3);
    QCOMPARE(m_grid->columnWidth(1), 414);
    m_grid->expandOrCollapse(1);
    QCOMPARE(m_grid->columnWidth(1), 414); // 352 still too tall
    // Back to 250 pixels, so the scroll bar's 16 pixels return to the column.
    m_grid->expandOrCollapse(3);
    QCOMPARE(m_grid->columnWidth(1), 430);
}

// rowTopAt(y) gives the top of the row that covers viewport y. Here row 0 spans 0 to 49, the
// expanded row 1 spans 50 to 201, and row 2 starts at 202.
void TestGridResults::rowTopAtFollowsScrolling()
{
    for (int i = 0; i < 12; ++i)
        m_grid->results().appendRow(QStringLiteral("row %1").arg(i), kWeb);
    m_grid->expandOrCollapse(1); // rows: 50, 152, 50, ...
    QCOMPARE(m_grid->rowTopAt(10), 0);
    QCOMPARE(m_grid->rowTopAt(49), 0);
    QCOMPARE(m_grid->rowTopAt(50), 50);
    QCOMPARE(m_grid->rowTopAt(201), 50);
    QCOMPARE(m_grid->rowTopAt(202), 202);
    // With row 2 scrolled to the top, it spans 0 to 49 and row 3 starts at 50, so y = 75 lies in
    // row 3.
    m_grid->setFirstVisibleRow(2);
    QCOMPARE(m_grid->firstVisibleRow(), 2);
    QCOMPARE(m_grid->rowTopAt(10), 0);
    QCOMPARE(m_grid->rowTopAt(75), 50);

    // The expand zone of the row now on top, counted from that row's top.
    click(zonePoint(0, 2));
    QVERIFY(m_grid->results().isExpanded(2));
    QCOMPARE(m_grid->currentRow(), 2);
}

// A press records its row and zone and arms them. The zone stays armed only while the pointer is
// inside that same zone of that same row. The open glyph shows 2 while armed and 1 otherwise.
void TestGridResults::zonePressArmDisarmRelease()
{
    fillThree();
    const int top = rowTop(0);

    press(zonePoint(top, 1));
    QCOMPARE(m_grid->pressedRow(), 0);
    QCOMPARE(m_grid->pressedZone(), 1);
    QVERIFY(m_grid->zoneArmed());
    QCOMPARE(m_grid->rowGlyphs(0).open, 2);

    drag(zonePoint(top, 1, 40)); // off the icon cell
    QVERIFY(!m_grid->zoneArmed());
    QCOMPARE(m_grid->rowGlyphs(0).open, 1);
    drag(zonePoint(top, 1)); // back: armed again
    QVERIFY(m_grid->zoneArmed());
    QCOMPARE(m_grid->rowGlyphs(0).open, 2);
    drag(zonePoint(top, 2)); // another zone of the same row
    QVERIFY(!m_grid->zoneArmed());
    // At x = 2 the pointer is left of the zones, though still in the icon column.
    drag(zonePoint(top, 1, 2)); // left of the zones
    QVERIFY(!m_grid->zoneArmed());
    drag(zonePoint(rowTop(1), 1)); // the same zone of another row
    QVERIFY(!m_grid->zoneArmed());
    drag(zonePoint(top, 1));
    QVERIFY(m_grid->zoneArmed());

    // A release while armed opens the link, shows the opening message and marks the row opened,
    // both in the model and in OpenedRole of the text column. It also clears the press:
    // pressedZone goes back to -1.
    release(zonePoint(top, 1));
    QCOMPARE(m_opened, QList<QUrl> { QUrl(kWeb) });
    QCOMPARE(m_host->messages, QStringList { ResultsGrid::kOpeningResult });
    QVERIFY(m_grid->results().isOpened(0));
    QVERIFY(m_grid->model()->index(0, 1).data(ResultsModel::OpenedRole).toBool());
    QCOMPARE(m_grid->rowGlyphs(0).open, 1);
    QVERIFY(!m_grid->zoneArmed());
    QCOMPARE(m_grid->pressedZone(), -1);

    // Released after dragging off: nothing happens.
    press(zonePoint(top, 2));
    drag(zonePoint(top, 2, 40));
    release(zonePoint(top, 2, 40));
    QCOMPARE(m_grid->rowHeight(0), 50);
    QCOMPARE(m_grid->pressedZone(), -1);
}

void TestGridResults::zoneReleaseActions_data()
{
    QTest::addColumn<int>("zone");
    QTest::newRow("check") << 0;
    QTest::newRow("open") << 1;
    QTest::newRow("expand") << 2;
}

void TestGridResults::zoneReleaseActions()
{
    QFETCH(int, zone);
    fillThree();
    // The mouse path acts even though the results are marked invalid, unlike the keys tested in
    // resultsKeysNeedFocusAndResults. Only a check click makes them valid again, through
    // resultsChanged, which attach turns into fResultsValid = true.
    m_host->state.fResultsValid = false;
    // A click on another row makes it current first.
    m_grid->selectRow(2);
    click(zonePoint(rowTop(0), zone));
    QCOMPARE(m_grid->currentRow(), 0);
    QCOMPARE(m_grid->results().isChecked(0), zone == 0);
    QCOMPARE(m_host->state.fResultsValid, zone == 0);
    QCOMPARE(!m_grid->results().anyChecked(), zone != 0);
    // The check glyph is 3 when marked and 1 when unmarked.
    QCOMPARE(m_grid->rowGlyphs(0).check, zone == 0 ? 3 : 1);
    QCOMPARE(m_opened.size(), zone == 1 ? 1 : 0);
    QCOMPARE(m_grid->rowHeight(0), zone == 2 ? 152 : 50);
    // Below the three zones of a collapsed row nothing is pressed.
    press(QPoint(8, rowTop(0) + 47));
    QCOMPARE(m_grid->pressedZone(), -1);
    QVERIFY(!m_grid->zoneArmed());
    release(QPoint(8, rowTop(0) + 47));
}

// Glyph 0 means nothing is drawn. A row without a link shows neither a check box nor an open
// arrow.
void TestGridResults::rowWithoutLink()
{
    fillThree();
    QCOMPARE(m_grid->rowGlyphs(2).open, 0);
    QCOMPARE(m_grid->rowGlyphs(2).check, 0);

    // Pressing the check or open zone of such a row arms nothing, yet still makes the row current.
    for (int zone : { 0, 1 }) {
        press(zonePoint(rowTop(2), zone));
        QVERIFY(!m_grid->zoneArmed());
        QCOMPARE(m_grid->pressedZone(), -1);
        release(zonePoint(rowTop(2), zone));
    }
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!m_grid->results().isChecked(2));
    QCOMPARE(m_grid->currentRow(), 2);
    // false: there is no mark to toggle on a row without a link.
    QVERIFY(!m_grid->toggleCurrentCheck());
    QVERIFY(!m_grid->results().isChecked(2));
    // Alt+L and a double-click have nothing to open.
    m_grid->openCurrentResult();
    doubleClickAt(QPoint(100, rowTop(2) + 10));
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!m_grid->results().isOpened(2));
}

// Under the people search type, the mail row shows no check glyph. A click on its check zone only
// makes the row current.
void TestGridResults::mailRowsCheckOnlyByAltA()
{
    fillThree();
    m_host->state.fCurrentType = searchTypeIndex(SearchType::People);
    QCOMPARE(m_grid->rowGlyphs(1).check, 0);
    click(zonePoint(rowTop(1), 0));
    QVERIFY(!m_grid->results().isChecked(1));
    QCOMPARE(m_grid->currentRow(), 1);
    QVERIFY(!m_grid->toggleCurrentCheck());
    QVERIFY(!m_grid->results().isChecked(1));

    // It opens, in the mail program.
    click(zonePoint(rowTop(1), 1));
    QCOMPARE(m_opened, QList<QUrl> { QUrl(kMail) });
    QCOMPARE(m_host->messages, QStringList { ResultsGrid::kMailMessage });

    // Alt+A marks every row with a link, mail rows included; it is not reported as handled.
    m_host->state.fResultsValid = false;
    m_grid->checkAllResults();
    QVERIFY(m_grid->results().isChecked(0));
    QVERIFY(m_grid->results().isChecked(1));
    QVERIFY(!m_grid->results().isChecked(2));
    QVERIFY(m_host->state.fResultsValid);
    // The double negation turns anyChecked's result into a bool for QVERIFY.
    QVERIFY(!!m_grid->results().anyChecked());
    QCOMPARE(m_grid->rowGlyphs(0).check, 3);
}

// The download button follows checksChanged: it must come with the first mark and after every
// uncheck that leaves none, and from every path that writes a mark.
void TestGridResults::checksChangedOnFirstMarkAndLastUncheck()
{
    // The spy starts before the rows are added, so it would also catch any signal sent while they
    // are filled in.
    QSignalSpy changed(m_grid, &ResultsGrid::checksChanged);
    fillThree();
    m_grid->results().appendRow(QStringLiteral("Second web result"), QStringLiteral("http://example.org/"));
    m_grid->selectRow(0);
    QVERIFY(m_grid->toggleCurrentCheck());
    m_grid->selectRow(3);
    QVERIFY(m_grid->toggleCurrentCheck());
    // Two marks, but only one signal, carrying true for the first of them.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QVERIFY(!!m_grid->results().anyChecked());

    QVERIFY(m_grid->toggleCurrentCheck()); // row 3 off, row 0 still on
    QCOMPARE(changed.count(), 1);
    QVERIFY(!!m_grid->results().anyChecked());
    m_grid->selectRow(0);
    QVERIFY(m_grid->toggleCurrentCheck()); // the last one off
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    QVERIFY(!m_grid->results().anyChecked());

    QVERIFY(m_grid->toggleCurrentCheck());
    QVERIFY(!!m_grid->results().anyChecked());
    QVERIFY(m_grid->toggleCurrentCheck());
    // One mark on and then off again adds two signals: 2 + 2 = 4.
    QCOMPARE(changed.count(), 4);
    QVERIFY(!m_grid->results().anyChecked());

    // A mark written into the model by any other path counts too, and so does its removal.
    m_grid->results().setCheckFlags({ 0, 0, 0, 1 });
    QCOMPARE(changed.count(), 5);
    QVERIFY(!!m_grid->results().anyChecked());
    m_grid->clearResults();
    // clearResults drops the marked row, which counts as the last uncheck.
    QCOMPARE(changed.count(), 6);
    QVERIFY(!m_grid->results().anyChecked());
}

// Text is split into lines at carriage returns. A line longer than kMaxShownLineLength keeps its
// first max characters and gains a U+2026 ellipsis, and the following lines stay.
void TestGridResults::shownTextIsCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const int max = ResultsGrid::kMaxShownLineLength;
    const QChar ellipsis(0x2026);
    const QString full(max, QLatin1Char('a'));
    QTest::newRow("short lines stay whole")
        << QStringLiteral("Title\rA line.\rAnother.") << QStringLiteral("Title\rA line.\rAnother.");
    QTest::newRow("a line of the greatest length stays whole") << full << full;
    QTest::newRow("a longer line is cut, the next one kept")
        << full + QStringLiteral("bbb\rnext") << full + ellipsis + QStringLiteral("\rnext");
    // max - 1 letters, then a character made of two UTF-16 units, would reach past the limit in
    // its second unit. The cut falls before the whole pair, leaving max - 1 letters and the
    // ellipsis.
    QTest::newRow("a cut never splits a character made of two")
        << QString(max - 1, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F34E") + QStringLiteral("z")
        << QString(max - 1, QLatin1Char('a')) + ellipsis;
    QString many;
    QString kept;
    // Builds kMaxShownLines + 5 lines of "p". Only the first kMaxShownLines are kept, joined by
    // carriage returns, with the ellipsis right after the last one; a limit of 3 would give p, p,
    // p and then the ellipsis.
    for (int i = 0; i < ResultsGrid::kMaxShownLines + 5; ++i) {
        many += QStringLiteral("p\r");
        if (i < ResultsGrid::kMaxShownLines)
            kept += i + 1 < ResultsGrid::kMaxShownLines ? QStringLiteral("p\r") : QStringLiteral("p");
    }
    QTest::newRow("lines beyond the greatest number are left out") << many << kept + ellipsis;
}

void TestGridResults::shownTextIsCut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // shownText is checked on its own, and appendRow must store the same cut text.
    QCOMPARE(ResultsModel::shownText(text), shown);
    const int row = m_grid->results().appendRow(text, kWeb);
    QCOMPARE(m_grid->results().text(row), shown);
}

void TestGridResults::ctrlCCopies_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::newRow("link") << 0 << kWeb;
    QTest::newRow("no link: the text") << 2 << QStringLiteral("No link here");
    // The saved row's link is a local file, so the copy takes the address from its "Saved offline:
    // " line instead.
    QTest::newRow("a saved copy: the address it came from") << 3 << QStringLiteral("https://walrus.test/a");
}

void TestGridResults::ctrlCCopies()
{
    QFETCH(int, row);
    QFETCH(QString, expected);
    fillThree();
    m_grid->results().appendRow(
        QStringLiteral("Saved page\rSaved offline: https://walrus.test/a\rSaved on 2 Jan 2026"),
        QStringLiteral("file:///home/u/Downloads/Trawlix/walrus.test/a.html"));
    m_grid->selectRow(row);
    // A known value first, so a copy that did nothing would show up as "before".
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // It returns false even though it copied, which leaves the key unhandled.
    QVERIFY(!m_grid->copyCurrentResult());
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);

    // The key then reaches the grid itself, which must leave the clipboard alone.
    m_grid->setFocus();
    QTest::keyClick(m_grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void TestGridResults::resultsKeysNeedFocusAndResults_data()
{
    QTest::addColumn<QString>("focusName");
    QTest::addColumn<bool>("chooseOpen");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("onDisplay");
    QTest::addColumn<bool>("acts");
    // Keys act only with focus on "results" and the choose panel closed, and only when the results
    // are valid or a saved search is on display.
    QTest::newRow("new results") << "results" << false << true << false << true;
    QTest::newRow("saved search on display") << "results" << false << false << true << true;
    QTest::newRow("focus elsewhere") << "word" << false << true << false << false;
    QTest::newRow("choose panel open") << "results" << true << true << false << false;
    QTest::newRow("no results") << "results" << false << false << false << false;
}

void TestGridResults::resultsKeysNeedFocusAndResults()
{
    QFETCH(QString, focusName);
    QFETCH(bool, chooseOpen);
    QFETCH(bool, valid);
    QFETCH(bool, onDisplay);
    QFETCH(bool, acts);
    fillThree();
    m_host->state.fFocusName = focusName;
    m_host->state.fChooseOpen = chooseOpen;
    m_host->state.fResultsValid = valid;
    m_host->state.fResultsOnDisplay = onDisplay;
    QCOMPARE(m_grid->toggleCurrentCheck(), acts);
    QCOMPARE(m_grid->results().isChecked(0), acts);
    QCOMPARE(m_grid->expandCurrentResult(), acts);
    QCOMPARE(m_grid->results().isExpanded(0), acts);
}

void TestGridResults::doubleClick_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("opens");
    QTest::newRow("icon column") << 10 << false;
    QTest::newRow("at 18 pixels") << 18 << false;
    // A double-click opens only right of x = 18; at 18 or less it falls in the icon column.
    QTest::newRow("just right of 18") << 19 << true;
    QTest::newRow("text") << 200 << true;
}

void TestGridResults::doubleClick()
{
    QFETCH(int, x);
    QFETCH(bool, opens);
    fillThree();
    // Low in the row, below the three zones, so the clicks themselves press nothing.
    doubleClickAt(QPoint(x, rowTop(0) + 48));
    QCOMPARE(m_opened.size(), opens ? 1 : 0);
    QCOMPARE(m_grid->results().isOpened(0), opens);
}

void TestGridResults::openRefusesUnsafeLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    // Only http and mailto links open. file, javascript and a link without a scheme are refused.
    QTest::newRow("http") << "http://example.com/x" << true;
    QTest::newRow("mailto") << "mailto:x@example.com" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(document.cookie)" << false;
    QTest::newRow("no scheme") << "example.com/x" << false;
}

void TestGridResults::openRefusesUnsafeLinks()
{
    QFETCH(QString, url);
    QFETCH(bool, opens);
    m_grid->results().appendRow(QStringLiteral("A result"), url);
    m_grid->selectRow(0);
    const QString launch = m_dog->filePath(QStringLiteral("Searches/launch.url"));

    // Through every way of opening: the open zone, Alt+L, a double-click.
    click(zonePoint(rowTop(0), 1));
    m_grid->openCurrentResult();
    doubleClickAt(QPoint(200, rowTop(0) + 48));

    // Each of the three ways opens once, and each open shows a message.
    QCOMPARE(m_opened.size(), opens ? 3 : 0);
    if (opens)
        QCOMPARE(m_opened.first(), QUrl(url));
    QCOMPARE(m_host->messages.size(), opens ? 3 : 0);
    QCOMPARE(m_grid->results().isOpened(0), opens);
    // A refused link leaves no launch file. An opened one writes an InternetShortcut file with
    // CRLF line ends, holding the link as given.
    QCOMPARE(QFile::exists(launch), opens);
    if (opens) {
        QFile f(launch);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "[InternetShortcut]\r\nURL=" + url.toLatin1() + "\r\n");
    }
}

// The message depends on fCurrentType, not on the link. A web link under the people type gets
// kMailMessage, and a mail link under type 6 gets kOpeningResult.
void TestGridResults::openedMessageFollowsSearchType()
{
    // The message follows the search type, whatever the link is.
    m_host->state.fCurrentType = searchTypeIndex(SearchType::People);
    QVERIFY(m_grid->openResult(kWeb));
    m_host->state.fCurrentType = 6;
    QVERIFY(m_grid->openResult(kMail));
    QCOMPARE(m_host->messages, (QStringList { ResultsGrid::kMailMessage, ResultsGrid::kOpeningResult }));
    // openResult alone does not mark anything.
    QVERIFY(!m_grid->results().isOpened(0));
}

void TestGridResults::hoverTips()
{
    fillThree();
    using Tip = QPair<int, QString>;
    // The tips are cleared before each move, so only the tips from that one move are compared.
    auto tipAt = [&](QPoint p) {
        m_host->tips.clear();
        hover(p);
        return m_host->tips;
    };
    // Each of the three zones has its own tip number. Over the text, tip 0 carries the link.
    QCOMPARE(tipAt(zonePoint(rowTop(0), 0)), QList<Tip> { Tip(39, QString()) });
    QCOMPARE(tipAt(zonePoint(rowTop(0), 1)), QList<Tip> { Tip(40, QString()) });
    QCOMPARE(tipAt(zonePoint(rowTop(0), 2)), QList<Tip> { Tip(41, QString()) });
    QCOMPARE(tipAt(QPoint(100, rowTop(0) + 10)), QList<Tip> { Tip(0, kWeb) });
    // Within 3 pixels of the left edge the status line shows the link too.
    QCOMPARE(tipAt(zonePoint(rowTop(0), 1, 2)), QList<Tip> { Tip(0, kWeb) });

    // Mail rows: no check tip; the people search speaks of the mail program.
    QVERIFY(tipAt(zonePoint(rowTop(1), 0)).isEmpty());
    m_host->state.fCurrentType = searchTypeIndex(SearchType::People);
    QCOMPARE(tipAt(zonePoint(rowTop(1), 1)), QList<Tip> { Tip(51, QString()) });

    // A row without a link: no check or open tip; expanding is always possible.
    QVERIFY(tipAt(zonePoint(rowTop(2), 0)).isEmpty());
    QVERIFY(tipAt(zonePoint(rowTop(2), 1)).isEmpty());
    QCOMPARE(tipAt(zonePoint(rowTop(2), 2)), QList<Tip> { Tip(41, QString()) });
    // Over the text of a row without a link, tip 0 comes with empty text.
    QCOMPARE(tipAt(QPoint(100, rowTop(2) + 10)), QList<Tip> { Tip(0, QString()) });
    // Below the last row: nothing.
    QVERIFY(tipAt(QPoint(100, rowTop(2) + 60)).isEmpty());
}

void TestGridResults::focusNamesTheGrid()
{
    auto *other = new QWidget;
    other->setObjectName(QStringLiteral("word"));
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    // Focus only moves within the active window, so the test waits for activation first.
    m_grid->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_grid));
    m_host->state.fFocusName = QStringLiteral("word");
    m_grid->setFocus();
    // Focus events arrive through the event loop. QTRY waits for focusNameChanged to reach the
    // host through attach.
    QTRY_COMPARE(m_host->state.fFocusName, QStringLiteral("results"));

    fillThree();
    click(QPoint(100, rowTop(1) + 10));
    QCOMPARE(m_grid->currentRow(), 1);
    other->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(other));
    delete other;
}

// Clicking the engine link with none set, or with a refused scheme, opens nothing. A mouse move
// over it sends tip 50.
void TestGridResults::engineLink()
{
    m_grid->enginLinkClick(); // no engine link yet: nothing
    QVERIFY(m_opened.isEmpty());
    m_grid->setEngineLink(QStringLiteral("http://engine.example.com/"));
    m_grid->enginLinkClick();
    QCOMPARE(m_opened, QList<QUrl> { QUrl(QStringLiteral("http://engine.example.com/")) });
    m_grid->setEngineLink(QStringLiteral("javascript:evil()"));
    m_grid->enginLinkClick();
    QCOMPARE(m_opened.size(), 1);
    m_grid->enginLinkMouseMove();
    QCOMPARE(m_host->tips.last().first, 50);
}

void TestGridResults::keysOnAllResultsIdleWhileBusy()
{
    fillThree();
    m_grid->selectRow(0);
    // setBusy sets transfer.gSockBusy[0], which the hooks read. While it is set, checkAllResults
    // and openCurrentResult do nothing.
    m_host->setBusy(true);
    m_grid->checkAllResults();
    m_grid->openCurrentResult();
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!m_grid->results().isChecked(0));
    QVERIFY(!m_grid->results().isChecked(1));
}

void TestGridResults::iconPicturesShowGlyphs()
{
    fillThree();
    m_grid->expandOrCollapse(0);
    // What the screen shows of a cell, painted from the row's roles.
    auto cellImage = [this](int row, int column) {
        const QRect cell = m_grid->visualRect(m_grid->model()->index(row, column));
        return m_grid->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage withLink = cellImage(0, 0);
    const QImage noLink = cellImage(2, 0);
    // Row 0 is expanded, so its cell is the 20 by 152 pixel cell less one pixel of grid line on
    // each axis.
    QCOMPARE(withLink.size(), QSize(19, 151)); // the cell within its grid lines

    // Each zone's glyph is the sheet's glyph, copied to (1, 1), (1, 16) and (1, 31).
    const QImage sheet = m_grid->glyphSheet().convertToFormat(QImage::Format_RGB32);
    auto sameAsGlyph = [&](const QImage &cell, QPoint at, QPoint glyph) {
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                if (cell.pixel(at + QPoint(x, y)) != sheet.pixel(glyph + QPoint(x, y)))
                    return false;
        return true;
    };
    // A region counts as lit when any pixel in it has a green component above 100.
    auto lit = [](const QImage &img, QRect r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGreen(img.pixel(x, y)) > 100)
                    return true;
        return false;
    };
    QVERIFY(sameAsGlyph(withLink, QPoint(1, 1), QPoint(0, 0))); // empty check box
    QVERIFY(sameAsGlyph(withLink, QPoint(1, 16), QPoint(12, 0))); // open arrow
    QVERIFY(sameAsGlyph(withLink, QPoint(1, 31), QPoint(24, 24))); // minus
    QVERIFY(lit(withLink, QRect(1, 16, 12, 12)));
    // No link: zones 0 and 1 stay black, the plus shows.
    QVERIFY(!lit(noLink, QRect(0, 0, 20, 30)));
    QVERIFY(lit(noLink, QRect(1, 31, 12, 12)));

    // The nine glyphs differ from one another.
    QSet<QByteArray> distinct;
    // Each glyph's raw bytes are compared, so identical pictures collapse into one entry of the
    // set.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) {
            const QImage g = sheet.copy(c * 12, k * 12, 12, 12);
            distinct.insert(QByteArray(reinterpret_cast<const char *>(g.constBits()), g.sizeInBytes()));
        }
    QCOMPARE(distinct.size(), 8); // open "normal" appears twice, as its sheet column says

    // A pressed arrow shows while the press is armed.
    press(zonePoint(rowTop(0), 1));
    // While the press is armed, the pressed arrow replaces the plain one; the release restores it.
    QVERIFY(sameAsGlyph(cellImage(0, 0), QPoint(1, 16), QPoint(12, 12)));
    release(zonePoint(rowTop(0), 1));
    QVERIFY(sameAsGlyph(cellImage(0, 0), QPoint(1, 16), QPoint(12, 0)));
    // The opened result's bar, left of its text, is yellow; an unopened row has none.
    QCOMPARE(QColor(cellImage(0, 1).pixel(1, 30)), QColor(255, 255, 0));
    QVERIFY(QColor(cellImage(2, 1).pixel(1, 30)) != QColor(255, 255, 0));
}

void TestGridResults::visibleIconsFollowScrolling()
{
    // The third argument makes each row start expanded, as the expand glyph 3 below shows.
    for (int i = 0; i < 30; ++i)
        m_grid->results().appendRow(QStringLiteral("row %1").arg(i), kWeb, true);
    // Every row shows its own state, on screen or not.
    QCOMPARE(m_grid->rowGlyphs(0).expand, 3);
    QCOMPARE(m_grid->rowGlyphs(27).expand, 3);
    m_grid->setFirstVisibleRow(20);
    QCOMPARE(m_grid->firstVisibleRow(), 20);
    m_grid->results().setExpanded(27, false);
    QCOMPARE(m_grid->rowGlyphs(27).expand, 1);
    QCOMPARE(m_grid->rowHeight(27), 50);

    // Keyboard actions bring the current row into view first.
    m_grid->selectRow(5);
    m_grid->setFirstVisibleRow(20);
    // toggleCurrentCheck first scrolls row 5, the current row, to the top.
    QVERIFY(m_grid->toggleCurrentCheck());
    QCOMPARE(m_grid->firstVisibleRow(), 5);
}

void TestGridResults::displayAd_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("height");
    // The row height is the picture's height plus 5: 17 + 5 = 22 and 9 + 5 = 14. A file that does
    // not load as an advertisement hides the row at height 0 and leaves its picture empty.
    QTest::newRow("GIF89a 40x17") << "ad.gif" << 22;
    QTest::newRow("GIF87a 30x9") << "ad87a.gif" << 14;
    QTest::newRow("server error page") << "notanimage.gif" << 0;
    QTest::newRow("cut off after the signature") << "truncated.gif" << 0;
    QTest::newRow("a PNG is not an advertisement") << "png-named.gif" << 0;
    QTest::newRow("missing file") << "no-such-file.gif" << 0;
}

void TestGridResults::displayAd()
{
    QFETCH(QString, file);
    QFETCH(int, height);
    m_grid->results().appendRow(
        ResultsModel::kRetrievingAdvertisement, QStringLiteral("http://ads.example.com/a.gif"));
    m_grid->results().appendRow(QStringLiteral("First result"), kWeb);
    m_grid->selectRow(1);

    // In every case the placeholder text is cleared, the ad row keeps its link, the current row
    // stays where it was and the other rows keep their height.
    m_grid->DisplayAd(QStringLiteral(TRAWLIX_TEST_DATA "/grid/") + file);
    QCOMPARE(m_grid->rowHeight(0), height);
    QCOMPARE(m_grid->results().text(0), QString());
    QCOMPARE(m_grid->results().adPicture(0).height(), height == 0 ? 0 : height - 5);
    QCOMPARE(m_grid->results().isAdHidden(0), height == 0);
    QCOMPARE(m_grid->currentRow(), 1);
    QVERIFY(m_grid->redraw());
    QCOMPARE(m_grid->results().link(0), QStringLiteral("http://ads.example.com/a.gif"));
    QCOMPARE(m_grid->rowHeight(1), 50);
    // The advertisement's row never carries a mark.
    QVERIFY(!m_grid->results().setChecked(0, true));
    QCOMPARE(m_grid->rowGlyphs(0).check, 0);
}

void TestGridResults::displayAdOnEmptyGrid()
{
    // With no rows there is no advertisement row to fill, so nothing is added and redraw still
    // succeeds.
    m_grid->DisplayAd(QStringLiteral(TRAWLIX_TEST_DATA "/grid/ad.gif"));
    QCOMPARE(m_grid->rowCount(), 0);
    QVERIFY(m_grid->redraw());
}

// QTEST_MAIN creates the QApplication that the widgets, the focus handling and the clipboard need.
QTEST_MAIN(TestGridResults)
#include "tst_grid_results.moc"
