// Panels: showing and hiding with their companions, the choose panel and going back to the form.
#include "uifixture.h"

#include <QTest>

class TestPanels : public QObject
{
    Q_OBJECT
private slots:
    void resultsBringTheirStrips();
    void messageStripAndFooter();
    void choosePanel();
    void closeChooseBringsResultsBack_data();
    void closeChooseBringsResultsBack();
    void cancelTransientPanels();
    void panelsSitAtTheirDesignPlaces();
    void resultsWidgetCanBeReplaced();
};

// Showing results also shows the header, footer, enginLink and headerLabel. Hiding results is
// checked to hide the header, footer and headerLabel.
void TestPanels::resultsBringTheirStrips()
{
    UiFixture f;
    f.panels.setPanelVisible(f.panels.results(), true);
    QVERIFY(!f.panels.results()->isHidden());
    QVERIFY(!f.panels.resultsHeader()->isHidden());
    QVERIFY(!f.panels.resultsFooter()->isHidden());
    QVERIFY(!f.window.findChild<QWidget *>(QStringLiteral("enginLink"))->isHidden());
    QVERIFY(!f.window.findChild<QWidget *>(QStringLiteral("headerLabel"))->isHidden());
    f.panels.setPanelVisible(f.panels.results(), false);
    QVERIFY(f.panels.resultsHeader()->isHidden());
    QVERIFY(f.panels.resultsFooter()->isHidden());
    QVERIFY(f.window.findChild<QWidget *>(QStringLiteral("headerLabel"))->isHidden());
}

// The footer follows the message strip when no results are shown. When results are visible, hiding
// the strip leaves the footer in place.
void TestPanels::messageStripAndFooter()
{
    UiFixture f;
    f.panels.setPanelVisible(f.panels.tickerMember(), true);
    QVERIFY(!f.panels.resultsFooter()->isHidden());
    f.panels.hideMessageStrip();
    QVERIFY(f.panels.tickerMember()->isHidden());
    QVERIFY(f.panels.resultsFooter()->isHidden()); // no results: the footer goes too

    f.panels.setPanelVisible(f.panels.results(), true);
    f.panels.setPanelVisible(f.panels.tickerMember(), true);
    f.panels.hideMessageStrip();
    QVERIFY(f.panels.tickerMember()->isHidden());
    QVERIFY(!f.panels.resultsFooter()->isHidden()); // the results keep their footer

    // A panel without companions toggles only itself.
    f.panels.setPanelVisible(f.panels.badResults(), true);
    QVERIFY(!f.panels.badResults()->isHidden());
    QVERIFY(!f.panels.results()->isHidden());
}

// The window is shown so that isVisible and focus mean something. Focus arrives through the event
// loop, hence QTRY_VERIFY.
void TestPanels::choosePanel()
{
    UiFixture f;
    f.window.show();
    f.panels.setPanelVisible(f.panels.tickerMember(), true);
    // The caption is set before the panel opens and must appear as given.
    f.panels.setChooseCaption(QStringLiteral("choose a search to open..."));
    f.panels.showChoosePanel();
    QVERIFY(f.state.fChooseOpen);
    QVERIFY(f.panels.tickerMember()->isHidden());
    QVERIFY(f.panels.chooseBox()->isVisible());
    QVERIFY(f.panels.chooseDialogCaption()->isVisible());
    QCOMPARE(f.panels.chooseDialogCaption()->text(), QStringLiteral("choose a search to open..."));
    QTRY_VERIFY(f.panels.fileList()->hasFocus());
    f.panels.closeChoosePanel();
    QVERIFY(!f.state.fChooseOpen);
    QVERIFY(f.panels.chooseBox()->isHidden());
    QVERIFY(f.panels.chooseDialogCaption()->isHidden());
}

// After the choose panel closes, results return when they are valid or on display. Passing true to
// closeChoosePanel keeps them hidden even when both flags are set.
void TestPanels::closeChooseBringsResultsBack_data()
{
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("onDisplay");
    QTest::addColumn<bool>("withArgument");
    QTest::addColumn<bool>("resultsShown");
    QTest::newRow("no results") << false << false << false << false;
    QTest::newRow("valid results") << true << false << false << true;
    QTest::newRow("results of a saved search") << false << true << false << true;
    QTest::newRow("asked to leave them hidden") << true << true << true << false;
}

void TestPanels::closeChooseBringsResultsBack()
{
    QFETCH(bool, valid);
    QFETCH(bool, onDisplay);
    QFETCH(bool, withArgument);
    QFETCH(bool, resultsShown);
    UiFixture f;
    f.state.fResultsValid = valid;
    f.state.fResultsOnDisplay = onDisplay;
    f.panels.showChoosePanel();
    if (withArgument)
        f.panels.closeChoosePanel(true);
    else
        f.panels.closeChoosePanel();
    // Negating isHidden turns the check into "results shown" so it matches the table's column.
    QCOMPARE(!f.panels.results()->isHidden(), resultsShown);
}

// Clicking Delete and setting fDeleting by hand, together with the open panels and Save's look,
// put every transient piece in place before the single cancel call.
void TestPanels::cancelTransientPanels()
{
    UiFixture f;
    QTest::mousePress(f.button(GadgetButtons::Delete), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(f.button(GadgetButtons::Delete), Qt::LeftButton, {}, QPoint(4, 4));
    f.state.fDeleting = true;
    f.panels.showChoosePanel();
    f.panels.setPanelVisible(f.panels.badResults(), true);
    f.panels.setPanelVisible(f.panels.saveBox(), true);
    f.panels.setPanelVisible(f.panels.tickerMember(), true);
    // setLook gives Save its pressed picture directly, without a click.
    f.buttons.setLook(GadgetButtons::Save, QStringLiteral("saveDown"));

    f.panels.cancelTransientPanels();
    QVERIFY(f.panels.tickerMember()->isHidden());
    QVERIFY(f.panels.badResults()->isHidden());
    QVERIFY(f.panels.chooseBox()->isHidden());
    QVERIFY(f.panels.saveBox()->isHidden());
    QVERIFY(!f.state.fChooseOpen);
    // fOpening is checked as well, although this test never sets it.
    QVERIFY(!f.state.fDeleting && !f.state.fOpening);
    for (auto id : {GadgetButtons::Open, GadgetButtons::Delete, GadgetButtons::Save})
        QCOMPARE(f.buttons.look(id), QString());
}

// Design pixel rectangles at the default scale. The replace box shares the save box's rectangle
// exactly.
void TestPanels::panelsSitAtTheirDesignPlaces()
{
    UiFixture f;
    QCOMPARE(f.panels.results()->geometry(), QRect(42, 203, 447, 243));
    QCOMPARE(f.panels.chooseBox()->geometry(), QRect(115, 220, 290, 195));
    QCOMPARE(f.panels.saveBox()->geometry(), QRect(112, 274, 296, 98));
    QCOMPARE(f.panels.replaceBox()->geometry(), f.panels.saveBox()->geometry());
    QCOMPARE(f.panels.resultsFooter()->geometry(), QRect(38, 446, 455, 20));
    QCOMPARE(f.panels.tickerMember()->geometry(), QRect(9, 1, 437, 17));
    QCOMPARE(f.tips.tipText()->geometry(), QRect(81, 500, 294, 15));
    QCOMPARE(f.button(GadgetButtons::Start)->pos(), QPoint(392, 476));
    QCOMPARE(f.button(GadgetButtons::Close)->pos(), QPoint(467, 13));
    // The label texts are compared exactly as stored, spelling included.
    QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("Label4"))->text(),
             QStringLiteral("Enter a name for the results..."));
    QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("A search already exits with this name!"));
    QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("screenOKlbl"))->text(), QStringLiteral("open"));
    QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("Label7"))->text(), QStringLiteral("replace"));
}

// A replacement grid is reparented to the window, takes the design rectangle and is shown with the
// results header like the widget it replaces.
void TestPanels::resultsWidgetCanBeReplaced()
{
    UiFixture f;
    auto *grid = new QTableWidget;
    f.panels.setResultsWidget(grid);
    QCOMPARE(f.panels.results(), grid);
    QCOMPARE(grid->parentWidget(), &f.window);
    QCOMPARE(grid->geometry(), QRect(42, 203, 447, 243));
    f.panels.setPanelVisible(f.panels.results(), true);
    QVERIFY(!grid->isHidden());
    QVERIFY(!f.panels.resultsHeader()->isHidden());
}

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
