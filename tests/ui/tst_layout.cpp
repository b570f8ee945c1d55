// Design positions, the compact layout's moves and the rescaling for other pixel sizes.
#include "uifixture.h"

#include "ui/twips.h"

#include <QTest>

class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    void compactMoves_data();
    void compactMoves();
    void compactScreenBoundary();
    void rescaleKeepsPixelPositions();
};

// Each row gives how many pixels a named item moves up and how much shorter it gets in the compact
// layout. Bottom items rise the full 90. The save and replace boxes rise 45. chooseBox rises 20
// and loses 45. The list and shapes lose 45, both result grids lose 90, and type buttons and the
// title bar stay put.
void TestLayout::compactMoves_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("shorter");
    for (const char *n : {"windowBottom", "tipText", "btnNew", "btnSave", "btnDelete", "btnOpen", "btnSchedule",
                          "btnStart", "resultsFooter", "startAnchor", "animAnchor", "endAnchor"})
        QTest::newRow(n) << QString::fromLatin1(n) << 90 << 0;
    QTest::newRow("saveBox") << "saveBox" << 45 << 0;
    QTest::newRow("replaceBox") << "replaceBox" << 45 << 0;
    QTest::newRow("chooseBox") << "chooseBox" << 20 << 45;
    for (const char *n : {"fileList", "Shape1", "Shape2", "Shape3"})
        QTest::newRow(n) << QString::fromLatin1(n) << 0 << 45;
    QTest::newRow("badResults") << "badResults" << 0 << 90;
    QTest::newRow("results") << "results" << 0 << 90;
    QTest::newRow("type buttons stay") << "btnSearchFor6" << 0 << 0;
    QTest::newRow("title bar stays") << "closeBox" << 0 << 0;
}

void TestLayout::compactMoves()
{
    QFETCH(QString, name);
    QFETCH(int, up);
    QFETCH(int, shorter);
    UiFixture f;
    const QRect before = f.layout.pixelRect(name);
    f.layout.applyCompactLayout();
    // The compact layout records its 90-pixel shift in the shared state.
    QCOMPARE(f.state.fCompactShift, 90);
    const QRect after = f.layout.pixelRect(name);
    QCOMPARE(after.top(), before.top() - up);
    QCOMPARE(after.height(), before.height() - shorter);
    // Left edges never change in the compact layout.
    QCOMPARE(after.left(), before.left());
    // The type buttons are the search form's: the layout only keeps their places.
    if (name.startsWith(QLatin1String("btnSearchFor")))
        return;
    QWidget *w = f.layout.widget(name);
    QVERIFY(w);
    QCOMPARE(w->pos(), after.topLeft());
}

// A height of 480 counts as compact and 481 does not. Twips per pixel is 1440 divided by the DPI:
// 1440 / 96 = 15 and 1440 / 120 = 12.
void TestLayout::compactScreenBoundary()
{
    QVERIFY(twips::isCompactScreen(480));
    QVERIFY(!twips::isCompactScreen(481));
    QVERIFY(twips::isCompactScreen(400));
    QCOMPARE(twips::twipsPerPixelForDpi(96), 15);
    QCOMPARE(twips::twipsPerPixelForDpi(120), 12);
}

void TestLayout::rescaleKeepsPixelPositions()
{
    UiFixture f;
    // At 12 twips per pixel, the results panel's twips top-left becomes (42 × 12, 203 × 12) =
    // (504, 2436), while its pixel rectangle stays (42, 203, 447, 243).
    f.state.twipsPerPixel = 12;
    f.layout.rescaleLayout();
    // Every control stays on its design pixel.
    QCOMPARE(f.layout.twipsRect(QStringLiteral("results")).topLeft(), QPoint(42 * 12, 203 * 12));
    QCOMPARE(f.panels.results()->geometry(), QRect(42, 203, 447, 243));
    QCOMPARE(f.tips.tipText()->geometry(), QRect(81, 500, 294, 15));
    QCOMPARE(f.window.findChild<QWidget *>(QStringLiteral("windowBottom"))->size(), QSize(540, 104));
    // Large fonts: the command buttons move up a pixel, the name field gets smaller, text 8 pt.
    QCOMPARE(f.button(GadgetButtons::Start)->pos(), QPoint(392, 475));
    QCOMPARE(f.button(GadgetButtons::Schedule)->pos(), QPoint(304, 476));
    QCOMPARE(f.panels.findName()->size(), QSize(272 - 2, 23 - 4));
    QCOMPARE(f.tips.tipText()->font().pointSizeF(), 8.0);
    QCOMPARE(f.panels.fileList()->font().pointSizeF(), 8.0);
    QCOMPARE(f.panels.results()->font().pointSizeF(), 6.7); // the results grid is smaller still
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
