// The window's keys in the assembled gadget: the file buttons' Alt keys, the results keys on the
// real grid, and which modifiers make a type key.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "results/grid/resultsgrid.h"
#include "search/searchrun.h"
#include "support/gadgetharness.h"
#include "support/testfiles.h"
#include "ui/buttons.h"
#include "ui/form/formcontrols.h"
#include "ui/form/searchform.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <memory>

namespace {

// A results page of the current search: the advertisement, the engine, then two web results.
QByteArray resultsPage()
{
    return "<HTML><TITLE>Trawlix results</TITLE>\r\n"
           "<SEARCHTYPE>w</SEARCHTYPE><SEARCHTEXT>red+apple</SEARCHTEXT><SEARCHOPERAND>a</SEARCHOPERAND>\r\n"
           "<HR>\r\n"
           "<IMG SRC=\"http://127.0.0.1:@PORT@/ads/ad.gif\">\r\n"
           "<A HREF=\"http://ads.example.com/\">\r\n<HR>\r\n"
           "<SE>Example Engine</SE>\r\n<A HREF=\"http://engine.example.com/\">\r\n"
           "<H1>Red apples</H1>\r\n<A HREF=\"http://apples.example.com/red\">\r\n<HR>\r\n"
           "<H1>Apple pie</H1>\r\n<A HREF=\"http://pie.example.com/\">\r\n<HR>\r\n";
}

// A page of many web results, more than the grid shows at once, after the advertisement.
QByteArray longResultsPage(int results)
{
    QByteArray page = "<HTML><TITLE>Trawlix results</TITLE>\r\n<SEARCHTYPE>w</SEARCHTYPE>\r\n<HR>\r\n"
                      "<IMG SRC=\"http://127.0.0.1:@PORT@/ads/ad.gif\">\r\n"
                      "<A HREF=\"http://ads.example.com/\">\r\n<HR>\r\n";
    for (int i = 1; i <= results; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "<H1>Result " + n + "</H1>\r\n<A HREF=\"http://r" + n + ".example.com/\">\r\n<HR>\r\n";
    }
    return page;
}

} // namespace

class TestAppKeys : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fileButtonKeys_data();
    void fileButtonKeys();
    void newKeyShowsThePressThenClears();
    void fileAndResultKeysIdleWhileBusy();
    void gridTakesEveryKey();
    void typeKeys_data();
    void typeKeys();
    void escapeLeavesOpenPanelsToThem();
    void enterInAChoosePanelStartsNothing();
    void homeAndEndGoToTheEnds_data();
    void homeAndEndGoToTheEnds();
    void typingOverTheResultsStartsTheNextSearch_data();
    void typingOverTheResultsStartsTheNextSearch();

private:
    void start();
    // Searches with holdAd as the advertisement's answer; waits until the run has ended.
    void search(bool holdAd = false);
    // The user clicks a result's text: the grid has the focus and that row is current.
    void clickResult(int row);
    ResultsGrid &grid() { return m_h->assembly().grid(); }
    GadgetButtons &buttons() { return m_h->gadget().buttons(); }
    GadgetPanels &panels() { return m_h->gadget().panels(); }

    std::unique_ptr<GadgetHarness> m_h;
    QList<QUrl> m_opened;
};

void TestAppKeys::init()
{
    m_h = std::make_unique<GadgetHarness>();
    m_opened.clear();
}

void TestAppKeys::cleanup()
{
    m_h.reset();
}

void TestAppKeys::start()
{
    m_h->start();
    m_h->assembly().grid().shell().setUrlOpener([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
}

void TestAppKeys::search(bool holdAd)
{
    m_h->servePage(resultsPage(), holdAd);
    QVERIFY(m_h->searchFor(QStringLiteral("word"), QStringLiteral("red apple"), 30000));
    QVERIFY(grid().isVisible());
    QCOMPARE(grid().rowCount(), 3);
}

void TestAppKeys::clickResult(int row)
{
    QTest::mouseClick(
        grid().viewport(), Qt::LeftButton, {}, QPoint(100, grid().rowViewportPosition(row) + 20));
    QCOMPARE(grid().currentRow(), row);
    QCOMPARE(QApplication::focusWidget(), &grid());
}

void TestAppKeys::fileButtonKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("panel");
    QTest::newRow("Alt+S saves") << int(Qt::Key_S) << int(GadgetButtons::Save) << "saveDown"
                                 << "saveBox";
    QTest::newRow("Alt+D deletes") << int(Qt::Key_D) << int(GadgetButtons::Delete) << "deleteDown"
                                   << "chooseBox";
    QTest::newRow("Alt+O opens") << int(Qt::Key_O) << int(GadgetButtons::Open) << "openDown"
                                 << "chooseBox";
}

// With the focus on the grid, the file buttons' keys press the button and run its flow.
void TestAppKeys::fileButtonKeys()
{
    QFETCH(int, key);
    QFETCH(int, button);
    QFETCH(QString, pressed);
    QFETCH(QString, panel);
    start();
    search();
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->gadget().isBusy(), 10000);
    // A saved search, so that open and delete have a list to show.
    QByteArray saved = resultsPage();
    saved.replace("@PORT@", QByteArray::number(m_h->server().port()));
    writeAll(m_h->env().install() + QStringLiteral("/Searches/apples/results.htm"), saved);
    clickResult(1);

    QTest::keyClick(&grid(), Qt::Key(key), Qt::AltModifier);

    for (GadgetButtons::Id id : { GadgetButtons::Save, GadgetButtons::Delete, GadgetButtons::Open })
        QCOMPARE(buttons().look(id), id == button ? pressed : QString());
    QVERIFY(m_h->child(panel)->isVisible());
}

void TestAppKeys::newKeyShowsThePressThenClears()
{
    start();
    search();
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->gadget().isBusy(), 10000);
    clickResult(1);

    QTest::keyClick(&grid(), Qt::Key_C, Qt::AltModifier);
    QCOMPARE(buttons().look(GadgetButtons::New), QStringLiteral("newDown"));
    QVERIFY(grid().isVisible()); // the press is seen before the results go

    QTRY_VERIFY_WITH_TIMEOUT(!grid().isVisible(), 2000);
    QCOMPARE(grid().rowCount(), 0);
    QCOMPARE(buttons().look(GadgetButtons::New), QString());
}

// While the advertisement is still coming, the Alt keys of the file buttons and of the results
// do nothing.
void TestAppKeys::fileAndResultKeysIdleWhileBusy()
{
    start();
    search(true);
    QVERIFY(m_h->gadget().isBusy());
    clickResult(1);

    for (Qt::Key key : { Qt::Key_C, Qt::Key_S, Qt::Key_D, Qt::Key_O, Qt::Key_A, Qt::Key_L })
        QTest::keyClick(&grid(), key, Qt::AltModifier);

    for (GadgetButtons::Id id :
        { GadgetButtons::New, GadgetButtons::Save, GadgetButtons::Delete, GadgetButtons::Open })
        QCOMPARE(buttons().look(id), QString());
    QVERIFY(panels().saveBox()->isHidden());
    QVERIFY(panels().chooseBox()->isHidden());
    QVERIFY(grid().isVisible());
    QVERIFY(!grid().results().anyChecked());
    QVERIFY(m_opened.isEmpty());
}

// The grid hands each key to the window once: after a click on it every press acts, none is
// dropped as a second copy.
void TestAppKeys::gridTakesEveryKey()
{
    start();
    search();
    clickResult(1);

    for (bool checked : { true, false, true }) {
        QTest::keyClick(&grid(), Qt::Key_Space);
        QCOMPARE(grid().results().isChecked(1), checked);
    }
    for (bool expanded : { true, false }) {
        QTest::keyClick(&grid(), Qt::Key_Plus, Qt::KeypadModifier);
        QCOMPARE(grid().results().isExpanded(1), expanded);
    }
}

void TestAppKeys::typeKeys_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::newRow("Alt+P selects people") << int(Qt::AltModifier) << 2 << QString();
    QTest::newRow("Alt+Shift+P too") << int(Qt::AltModifier | Qt::ShiftModifier) << 2 << QString();
    QTest::newRow("P alone is typed") << 0 << 6 << QStringLiteral("p");
    QTest::newRow("Ctrl+P is no type key") << int(Qt::ControlModifier) << 6 << QString();
}

// Which modifiers make a letter a type key, typed into the web field as a user does.
void TestAppKeys::typeKeys()
{
    QFETCH(int, modifiers);
    QFETCH(int, type);
    QFETCH(QString, typed);
    start();
    QWidget *word = m_h->child(QStringLiteral("word"));
    word->setFocus();
    QCOMPARE(m_h->gadget().state().fCurrentType, 6);

    QTest::keyClick(word, Qt::Key_P, Qt::KeyboardModifiers(modifiers));

    QTRY_COMPARE(m_h->gadget().state().fCurrentType, type);
    if (type == 6)
        QCOMPARE(m_h->assembly().form().text(SearchText::Word), typed);
}

// A saved-search panel that takes Escape keeps it from the search: the panel closes, the key
// goes on, nothing is cancelled and nothing is said. With no panel up Escape says the search is
// cancelled, even with nothing running.
void TestAppKeys::escapeLeavesOpenPanelsToThem()
{
    start();
    search();
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->gadget().isBusy(), 10000);
    clickResult(1);
    QTest::keyClick(&grid(), Qt::Key_S, Qt::AltModifier);
    QVERIFY(panels().saveBox()->isVisible());
    const QString cancelled = m_h->gadget().tips().tips().value(SearchRun::kTipSearchCancelled);
    QVERIFY(!cancelled.isEmpty());
    QSignalSpy looks(&m_h->assembly().run(), &SearchRun::startLookChanged);
    QSignalSpy said(&m_h->assembly().run(), &SearchRun::tipRequested);

    QVERIFY(!m_h->gadget().keys().dispatchKeyDown(Qt::Key_Escape, Qt::NoModifier));

    QVERIFY(panels().saveBox()->isHidden());
    QVERIFY(looks.isEmpty());
    QVERIFY(said.isEmpty());
    QVERIFY(grid().isVisible());
    QVERIFY(!m_h->tipsShown.contains(cancelled));

    QVERIFY(m_h->gadget().keys().dispatchKeyDown(Qt::Key_Escape, Qt::NoModifier));
    QTRY_COMPARE(m_h->gadget().tips().lastTipNum(), SearchRun::kTipSearchCancelled);
    QCOMPARE(looks.size(), 1);
    QCOMPARE(looks.at(0).at(0).value<SearchRun::StartLook>(), SearchRun::StartLook::Normal);
}

// Enter in the choose panel opens the chosen search: no flash of Start, no search.
void TestAppKeys::enterInAChoosePanelStartsNothing()
{
    start();
    QByteArray saved = resultsPage();
    saved.replace("@PORT@", QByteArray::number(m_h->server().port()));
    writeAll(m_h->env().install() + QStringLiteral("/Searches/apples/results.htm"), saved);
    QTest::mouseClick(m_h->child(QStringLiteral("btnOpen")), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(panels().chooseBox()->isVisible());
    QSignalSpy looks(&m_h->assembly().run(), &SearchRun::startLookChanged);

    QTest::keyClick(panels().fileList(), Qt::Key_Return);

    QVERIFY(panels().chooseBox()->isHidden());
    QVERIFY(looks.isEmpty());
    QVERIFY(!m_h->assembly().run().starting());
    QCOMPARE(m_h->startLook(), QString());
    QCOMPARE(grid().rowCount(), 3); // the saved search is on display
}

void TestAppKeys::homeAndEndGoToTheEnds_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("scrolledDown");
    QTest::addColumn<bool>("last");
    QTest::newRow("End after scrolling down: the last result") << int(Qt::Key_End) << true << true;
    QTest::newRow("End at the top") << int(Qt::Key_End) << false << true;
    QTest::newRow("Home after scrolling down: the first row") << int(Qt::Key_Home) << true << false;
}

// End and Home go to the last and the first row and show it; the rows never shift sideways.
void TestAppKeys::homeAndEndGoToTheEnds()
{
    QFETCH(int, key);
    QFETCH(bool, scrolledDown);
    QFETCH(bool, last);
    start();
    m_h->servePage(longResultsPage(20));
    QVERIFY(m_h->searchFor(QStringLiteral("word"), QStringLiteral("many"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->gadget().isBusy(), 10000);
    QCOMPARE(grid().rowCount(), 21);
    clickResult(1);
    if (scrolledDown) // as the mouse wheel does: the current row stays where it was
        grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->maximum() / 2);

    QTest::keyClick(&grid(), Qt::Key(key));

    const int expected = last ? grid().rowCount() - 1 : 0;
    QCOMPARE(grid().currentRow(), expected);
    const QRect shown = grid().visualRect(grid().model()->index(expected, ResultsGrid::TextColumn));
    QVERIFY(shown.top() >= 0 && shown.bottom() <= grid().viewport()->rect().bottom());
    QCOMPARE(grid().horizontalScrollBar()->value(), 0);
    QCOMPARE(grid().columnViewportPosition(ResultsGrid::IconColumn), 0);
}

void TestAppKeys::typingOverTheResultsStartsTheNextSearch_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("field");
    QTest::newRow("web") << 6 << QStringLiteral("word");
    QTest::newRow("news") << 1 << QStringLiteral("word");
    QTest::newRow("software") << 4 << QStringLiteral("description");
    QTest::newRow("stocks") << 5 << QStringLiteral("tickerSymbol");
}

// The results take the focus when they come; what the user types next goes on the end of the
// type's first field, which keeps the focus, and Enter searches for it.
void TestAppKeys::typingOverTheResultsStartsTheNextSearch()
{
    QFETCH(int, type);
    QFETCH(QString, field);
    start();
    if (type != 6) {
        m_h->selectType(type);
        QTRY_COMPARE(m_h->gadget().state().fCurrentType, type);
    }
    m_h->servePage(resultsPage());
    QVERIFY(m_h->searchFor(field, QStringLiteral("red apple"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->gadget().isBusy(), 10000);
    QCOMPARE(QApplication::focusWidget(), &grid());
    QSignalSpy request(&m_h->server(), &LoopbackServer::requestReceived);

    // Each key goes where the focus is at the time, as the keyboard's do.
    for (const char c : QByteArrayLiteral("s pie"))
        QTest::keyClick(QApplication::focusWidget(), c);

    auto *typedInto = m_h->child<form::FormField>(field);
    QCOMPARE(typedInto->text(), QStringLiteral("red apples pie"));
    QCOMPARE(QApplication::focusWidget(), typedInto);
    QCOMPARE(grid().rowCount(), 3); // the results stay until the next search starts
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(request.wait(5000));
    QVERIFY2(request.at(0).at(0).toByteArray().contains("red+apples+pie"), request.at(0).at(0).toByteArray());
}

QTEST_MAIN(TestAppKeys)
#include "tst_app_keys.moc"
