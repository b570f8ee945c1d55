// The figure on a window: artwork, Timer1, the goodbye, the overlay, and the panel sweep.
#include "platform/sound.h"
#include "ui/anim/figureanimation.h"
#include "ui/anim/figureoverlay.h"
#include "ui/anim/filmstrips.h"
#include "ui/anim/panelsweep.h"

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>

using namespace anim;

// Lets Strip travel inside QVariant, as QFETCH and the frameShown spies need.
Q_DECLARE_METATYPE(anim::Strip)

namespace {

// A stand-in for the gadget window, 539 x 552 like the real one.
std::unique_ptr<QWidget> makeWindow()
{
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QStringLiteral("searchGadget"));
    w->resize(539, 552);
    // The window is shown, so painting and childAt() hit-testing work as they do on screen.
    w->show();
    return w;
}

// A field panel whose rows each have their own colour, so slid rows can be recognised.
class StripedPanel : public QWidget
{
public:
    explicit StripedPanel(QWidget *parent)
        : QWidget(parent)
    {
        // The panel sits at the sweep's anchor with the sweep's panel size, so the sweep's copy is
        // taken from exactly this widget.
        setGeometry(QRect(PanelSweep::defaultAnchor(), PanelSweep::panelSize()));
    }
    int shade = 0;
    // The red and green parts step by 3 per row, so each of the 79 rows checked has its own colour
    // (row 78 gives 234, 21). The blue part is shade, which tells a repainted panel from the
    // original. Row 10 at shade 0 is (30, 225, 0).
    static QRgb rowColour(int row, int shade) { return qRgb(row * 3, 255 - row * 3, shade); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); ++y) {
            p.setPen(QColor(rowColour(y, shade)));
            p.drawLine(0, y, width(), y);
        }
    }
};

bool transparentAt(const QImage &img, int x, int y)
{
    return qAlpha(img.pixel(x, y)) == 0;
}

} // namespace

class TestFigure : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // init() runs before each test function, so every signal spy can hold Strip values.
    void init() { qRegisterMetaType<anim::Strip>(); }
    void stripSizes_data();
    void stripSizes();
    void overlayLetsClicksThrough();
    void timer1PlaysTheEntranceWhileSearching();
    void timer1StopsAWalkingFigureAfterTheSearch();
    void shortSearchEndsWithGoodbyeBesideTheEntrance();
    void goodbyeWhereTheFigureWalks();
    void exitFrameIsHeldThenTheFigureGoes();
    void pleaseStopLeavesNoFigureBehind();
    void sweepSlidesThePanelUpInTenSteps();
    void sweepSoundFollowsTheSetting_data();
    void sweepSoundFollowsTheSetting();
    void secondSweepCopiesThePanelNotTheSweep();
};

void TestFigure::stripSizes_data()
{
    QTest::addColumn<Strip>("strip");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("height");
    // The expected frame count and height for each strip; the frame width is fixed at 121.
    QTest::newRow("entrance") << Strip::Start << 12 << 92;
    QTest::newRow("walk") << Strip::Loop << 14 << 92;
    QTest::newRow("look-around") << Strip::Look << 19 << 92;
    QTest::newRow("exit") << Strip::End << 11 << 92;
    QTest::newRow("goodbye") << Strip::Bye << 6 << 117;
}

void TestFigure::stripSizes()
{
    QFETCH(Strip, strip);
    QFETCH(int, frames);
    QFETCH(int, height);
    // static: the strips are loaded once and shared by every data row.
    static const FilmStrips strips;
    const QImage &img = strips.strip(strip);
    // A strip is its frames laid side by side, 121 pixels each.
    QCOMPARE(img.size(), QSize(121 * frames, height));
    // An index one past the last frame gives a null image.
    QVERIFY(strips.frame(strip, frames).isNull());
    for (int k = 0; k < frames; ++k) {
        const QImage f = strips.frame(strip, k);
        QCOMPARE(f.size(), QSize(121, height));
        // The background is see-through: the skin shows round the figure.
        QVERIFY(transparentAt(f, 0, 0));
        QVERIFY(transparentAt(f, 120, height - 1));
        int opaque = 0;
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x)
                opaque += qAlpha(f.pixel(x, y)) > 128;
        // Every frame shows something, except the very end of the exit (a last wisp of dust).
        if (!(strip == Strip::End && k == frames - 1))
            QVERIFY2(opaque > 150, qPrintable(QStringLiteral("frame %1 is nearly empty").arg(k)));
        // Each walk frame must differ from the one before it.
        if (k > 0 && strip == Strip::Loop)
            QVERIFY2(f != strips.frame(strip, k - 1), "walk frames must move");
    }
}

void TestFigure::overlayLetsClicksThrough()
{
    auto window = makeWindow();
    auto *button = new QPushButton(QStringLiteral("Start"), window.get());
    // The button spans 380..440 by 340..370, under where the first entrance frame is drawn.
    button->setGeometry(380, 340, 60, 30);
    button->show();
    FigureAnimation anim(window.get(), FigureAnchors::standard(), [] { return true; });
    QSignalSpy clicked(button, &QPushButton::clicked);
    anim.PlayNextFrame();
    anim.PlayNextFrame(); // the first entrance frame, over the button
    QVERIFY(anim.overlay()->hasFrame());
    // The click point lies inside both the frame and the button.
    QVERIFY(QRect(anim.overlay()->framePos(), QSize(121, 92)).contains(QPoint(400, 350)));
    // childAt() returns the button, not the overlay, so the overlay takes no mouse input and the
    // click is counted.
    QTest::mouseClick(window->childAt(400, 350), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void TestFigure::timer1PlaysTheEntranceWhileSearching()
{
    auto window = makeWindow();
    FigureAnimation anim(window.get(), FigureAnchors::standard(), [] { return true; });
    // The 100 ms interval is set up front, but the constructor does not start the timer.
    QCOMPARE(anim.Timer1().interval(), 100);
    QVERIFY(!anim.Timer1().isActive());
    QSignalSpy shown(&anim, &FigureAnimation::frameShown);
    anim.startTimer1();
    // Thirteen frames means all 12 entrance frames plus the first walk frame.
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 13, 10000);
    for (int k = 0; k < 12; ++k) {
        QCOMPARE(shown.at(k).at(0).value<Strip>(), Strip::Start);
        QCOMPARE(shown.at(k).at(1).toInt(), k);
        QCOMPARE(shown.at(k).at(2).toPoint(), QPoint(372, 327));
    }
    QCOMPARE(shown.at(12).at(0).value<Strip>(), Strip::Loop);
    // The walk starts 4 pixels left of the entrance point, on the same row.
    QCOMPARE(shown.at(12).at(2).toPoint(), QPoint(368, 327));
    QCOMPARE(anim.overlay()->framePos().y(), 327);
}

void TestFigure::timer1StopsAWalkingFigureAfterTheSearch()
{
    auto window = makeWindow();
    // Captured by reference, so flipping it later changes what the animation sees on its next
    // tick.
    bool searching = false;
    FigureAnimation anim(window.get(), FigureAnchors::standard(), [&] { return searching; });
    QSignalSpy shown(&anim, &FigureAnimation::frameShown);
    anim.startTimer1();
    // Not walking yet (gleftPt 0): the entrance goes on even without a transfer.
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 3, 5000);
    searching = true;
    // Once a transfer is reported, the figure starts walking and gleftPt leaves 0.
    QTRY_VERIFY_WITH_TIMEOUT(anim.gleftPt() != 0, 10000);
    // Walking and the transfer is over: the figure stands still.
    searching = false;
    const int frames = shown.count();
    const int x = anim.gleftPt();
    // No frame within 400 ms, four Timer1 intervals, means the timer has stopped drawing.
    QVERIFY(!shown.wait(400));
    QVERIFY(shown.count() <= frames + 1); // a tick already under way may still land
    // The figure has not moved on past where it stood when the transfer ended.
    QVERIFY(anim.gleftPt() <= x);
    QVERIFY(anim.overlay()->hasFrame());
}

void TestFigure::shortSearchEndsWithGoodbyeBesideTheEntrance()
{
    auto window = makeWindow();
    FigureAnimation anim(window.get(), FigureAnchors::standard(), [] { return true; });
    QSignalSpy shown(&anim, &FigureAnimation::frameShown);
    QSignalSpy gone(&anim, &FigureAnimation::figureGone);
    QSignalSpy finished(&anim, &FigureAnimation::byeFinished);
    anim.startTimer1();
    // Two frames in: the figure is still in its entrance when the goodbye is asked for.
    QTRY_VERIFY(shown.count() >= 2);
    // The end of the search: goodbye, then the player is reset.
    anim.playByeAnimation();
    // Drawing the goodbye also stops Timer1 and resets the walk position.
    anim.PlayNextFrame(true);
    QVERIFY(!anim.Timer1().isActive());
    QCOMPARE(anim.gleftPt(), 0);
    QVERIFY(finished.wait(2000));
    QCOMPARE(gone.count(), 1);
    QVERIFY(!anim.overlay()->hasFrame());

    // Picks the goodbye frames out of everything shown.
    QList<QList<QVariant>> bye;
    for (const auto &call : shown)
        if (call.at(0).value<Strip>() == Strip::Bye)
            bye.append(call);
    QCOMPARE(bye.size(), 6);
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(bye.at(k).at(1).toInt(), k);
        // All six goodbye frames share one point: 3 pixels left of and 15 up from the entrance
        // point.
        QCOMPARE(bye.at(k).at(2).toPoint(), QPoint(372 - 3, 327 - 15));
    }
    QCOMPARE(shown.last().at(0).value<Strip>(), Strip::Bye);
}

void TestFigure::goodbyeWhereTheFigureWalks()
{
    auto window = makeWindow();
    FigureAnimation anim(window.get(), FigureAnchors::standard(), [] { return true; });
    QSignalSpy shown(&anim, &FigureAnimation::frameShown);
    anim.startTimer1();
    // Waits until the figure is walking and has moved left of its first walk position, 368.
    QTRY_VERIFY_WITH_TIMEOUT(anim.gleftPt() != 0 && anim.gleftPt() < 368, 10000);
    anim.playByeAnimation();
    const int x = anim.gleftPt();
    anim.PlayNextFrame(true);
    QCOMPARE(shown.last().at(0).value<Strip>(), Strip::Bye);
    // The goodbye is drawn at the figure's current x, at y 312, the same y as beside the entrance.
    QCOMPARE(shown.last().at(2).toPoint(), QPoint(x, 312));
    // Created after the goodbye started; it still catches the end, since that arrives later from
    // the event loop.
    QSignalSpy finished(&anim, &FigureAnimation::byeFinished);
    QVERIFY(finished.wait(2000));
    // Timer1 is off: nothing more is drawn after the goodbye.
    QVERIFY(!anim.overlay()->hasFrame());
    QCOMPARE(shown.last().at(0).value<Strip>(), Strip::Bye);
}

void TestFigure::exitFrameIsHeldThenTheFigureGoes()
{
    auto window = makeWindow();
    FigureAnimation anim(window.get(), FigureAnchors::standard(), [] { return true; });
    QSignalSpy shown(&anim, &FigureAnimation::frameShown);
    QSignalSpy gone(&anim, &FigureAnimation::figureGone);
    // Stepped by hand, faster than Timer1 would: a step asked for during an entrance frame's
    // hold is carried out when the hold is over, never dropped.
    anim.PlayNextFrame();
    anim.PlayNextFrame();
    QVERIFY(anim.pausing());
    anim.PlayNextFrame();
    // Three calls have produced only one frame so far; the deferred step lands once the hold ends,
    // which QTRY polls for.
    QCOMPARE(shown.count(), 1);
    QTRY_COMPARE(shown.count(), 2);

    // 12 and 11 are the entrance and exit strip lengths from stripSizes_data.
    const int cycle = 1 + 12 + 89 + 10 + 11;
    // Steps until the player is back at phase 0 with enough frames shown, waiting out every hold
    // before the next step.
    while (anim.player().animPhase() != 0 || shown.count() < cycle - 1) {
        QTRY_VERIFY(!anim.pausing());
        anim.PlayNextFrame();
    }
    QCOMPARE(shown.count(), cycle - 1);
    QCOMPARE(shown.last().at(0).value<Strip>(), Strip::End);
    // Index 10, the last of the 11 exit frames.
    QCOMPARE(shown.last().at(1).toInt(), 10);
    // The last exit frame stays up for its moment, then the figure is gone.
    QVERIFY(anim.overlay()->hasFrame());
    QCOMPARE(gone.count(), 0);
    // figureGone arrives on its own, without another step.
    QVERIFY(gone.wait(1000));
    QVERIFY(!anim.overlay()->hasFrame());
    QCOMPARE(anim.gleftPt(), 0);
}

void TestFigure::pleaseStopLeavesNoFigureBehind()
{
    auto window = makeWindow();
    FigureAnimation anim(window.get(), FigureAnchors::standard(), [] { return true; });
    anim.PlayNextFrame();
    anim.PlayNextFrame();
    QVERIFY(anim.overlay()->hasFrame());
    // Stopping in mid-entrance clears the frame, drops any hold and puts the player back at phase
    // 0.
    anim.PlayNextFrame(false);
    QVERIFY(!anim.overlay()->hasFrame());
    QVERIFY(!anim.pausing());
    QCOMPARE(anim.player().animPhase(), 0);
}

void TestFigure::sweepSlidesThePanelUpInTenSteps()
{
    auto window = makeWindow();
    auto *panel = new StripedPanel(window.get());
    panel->show();
    QList<QPair<QString, bool>> visibility;
    // Records every show or hide the sweep asks for, and still carries it out.
    PanelSweep sweep(window.get(), nullptr, [&](QWidget *w, bool v) {
        visibility.append({ w->objectName(), v });
        w->setVisible(v);
    });
    QCOMPARE(sweep.formChanger()->objectName(), QStringLiteral("formChanger"));
    QVERIFY(!sweep.formChanger()->isVisible());

    // The copy is 444 by 79; rows are checked by their index into it.
    const int h = 79;
    QList<QImage> frames;
    // Connected before the spy, so each step's image is captured as it stands when stepped fires.
    connect(&sweep, &PanelSweep::stepped, this, [&](int) { frames.append(sweep.formChanger()->image()); });
    QSignalSpy stepped(&sweep, &PanelSweep::stepped);
    QSignalSpy finished(&sweep, &PanelSweep::finished);

    sweep.playPanelSweep();
    // The copy covers the panel at once, so a panel changed right now is not seen yet.
    QVERIFY(sweep.isRunning());
    QVERIFY(sweep.formChanger()->isVisible());
    QCOMPARE(sweep.formChanger()->geometry(), QRect(QPoint(44, 81), QSize(444, h)));
    QCOMPARE(sweep.offscreen().size(), QSize(444, h));
    QCOMPARE(sweep.offscreen().pixel(10, 0), StripedPanel::rowColour(0, 0));
    QCOMPARE(sweep.offscreen().pixel(10, h - 1), StripedPanel::rowColour(h - 1, 0));
    // The panel changes after the copy was taken; every sweep frame below must still show shade 0.
    panel->shade = 200;
    panel->update();

    QVERIFY(finished.wait(2000));
    QCOMPARE(stepped.count(), 10);
    for (int i = 1; i <= 10; ++i) {
        QCOMPARE(stepped.at(i - 1).at(0).toInt(), i);
        const QImage &f = frames.at(i - 1);
        // Rows gone after step i, rounded down. At i = 3: 79 * 3 / 10 = 23, so the top row shows
        // panel row 23, row 55 shows row 78, and rows 56..78 are black.
        const int gone = h * i / 10;
        // At step 10 all 79 rows are gone, so only the black check applies.
        if (gone < h) {
            QCOMPARE(f.pixel(10, 0), StripedPanel::rowColour(gone, 0));
            QCOMPARE(f.pixel(10, h - gone - 1), StripedPanel::rowColour(h - 1, 0));
        }
        for (int y = h - gone; y < h; ++y)
            QCOMPARE(f.pixel(200, y), qRgb(0, 0, 0));
    }
    QVERIFY(!sweep.isRunning());
    QVERIFY(!sweep.formChanger()->isVisible());
    // Exactly one show and one hide of the copy over the whole sweep.
    QCOMPARE(visibility, (QList<QPair<QString, bool>> { { "formChanger", true }, { "formChanger", false } }));
    // The real panel is never hidden by the sweep.
    QVERIFY(panel->isVisible());
}

void TestFigure::sweepSoundFollowsTheSetting_data()
{
    QTest::addColumn<int>("gadgetSounds");
    QTest::addColumn<int>("played");
    QTest::newRow("sounds off") << 0 << 0;
    QTest::newRow("sounds on") << 1 << 1;
}

void TestFigure::sweepSoundFollowsTheSetting()
{
    QFETCH(int, gadgetSounds);
    QFETCH(int, played);
    auto window = makeWindow();
    platform::RecordingSoundPlayer player;
    platform::GadgetSounds sounds(
        &player, [] { return QStringLiteral("/opt/trawlix"); }, [=] { return gadgetSounds; });
    PanelSweep sweep(window.get(), &sounds);
    sweep.playPanelSweep();
    QCOMPARE(player.played.size(), played);
    if (played)
        QCOMPARE(player.played.first(), QStringLiteral("/opt/trawlix/resources/FGLoop.wav"));
    QSignalSpy finished(&sweep, &PanelSweep::finished);
    // Waits for the sweep to end before the test returns.
    QVERIFY(finished.wait(2000));
}

void TestFigure::secondSweepCopiesThePanelNotTheSweep()
{
    auto window = makeWindow();
    auto *panel = new StripedPanel(window.get());
    panel->show();
    PanelSweep sweep(window.get(), nullptr);
    QSignalSpy stepped(&sweep, &PanelSweep::stepped);
    QSignalSpy finished(&sweep, &PanelSweep::finished);
    sweep.playPanelSweep();
    // After the first step, so the first sweep is mid-run.
    QVERIFY(stepped.wait(1000));
    // Another type change while the first sweep runs: the first ends, the new copy is of the
    // panel now shown.
    panel->shade = 200;
    panel->update();
    sweep.playPanelSweep();
    // A new sweep ends the running one at once, so finished has already fired by the time
    // playPanelSweep returns.
    QCOMPARE(finished.count(), 1);
    // The new copy shows the repainted panel (shade 200), not the first sweep's copy.
    QCOMPARE(sweep.offscreen().pixel(10, 0), StripedPanel::rowColour(0, 200));
    QVERIFY(sweep.formChanger()->isVisible());
    QVERIFY(finished.wait(2000));
    QVERIFY(!sweep.formChanger()->isVisible());
}

QTEST_MAIN(TestFigure)
#include "tst_figure.moc"
