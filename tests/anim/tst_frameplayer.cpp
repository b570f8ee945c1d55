// The frame player stepped without a window: phases, frames, places and resets.
#include "ui/anim/frameplayer.h"

#include <QTest>
#include <vector>

using anim::FigureAnchors;
using anim::FramePlayer;
using anim::FrameStep;
using anim::Strip;

// Registers Strip with Qt's meta-type system so a Strip value can be held in a QVariant.
Q_DECLARE_METATYPE(Strip)

namespace {

// A random source that always picks the given walk cycle for the look-around.
FramePlayer::RandomSource pickCycle(int cycle, int *calls = nullptr)
{
    // The value lands in the middle of the chosen cycle's fifth-wide band, away from both edges.
    // For cycle 3 it is 2 / 5.0 + 0.1 = 0.5, inside the band from 0.4 up to 0.6 that
    // randomPicksEveryCycle maps to cycle 3.
    return [cycle, calls] {
        // calls is optional: with the default null nothing is counted, and the source only returns
        // its value.
        if (calls)
            ++*calls;
        return (cycle - 1) / 5.0 + 0.1;
    };
}

// Collects every step up to and including the one that brings the player back to phase 0. The
// check is skipped on the first step so that a player still at phase 0 after its quiet opening
// step does not end the run at once.
std::vector<FrameStep> runCycle(FramePlayer &player)
{
    std::vector<FrameStep> steps;
    // Safety net against a player that never comes back to rest.
    for (int i = 0; i < 1000; ++i) {
        steps.push_back(player.PlayNextFrame());
        if (i > 0 && player.animPhase() == 0)
            break;
    }
    return steps;
}

} // namespace

class TestFramePlayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wholeCycle_data();
    void wholeCycle();
    void randomPicksEveryCycle_data();
    void randomPicksEveryCycle();
    void gleftPtOnlyWhileWalking();
    void pleaseStopResets_data();
    void pleaseStopResets();
    void byePlace_data();
    void byePlace();
    void compactLayoutRaisesTheWalk();
};

void TestFramePlayer::wholeCycle_data()
{
    QTest::addColumn<int>("lookCycle");
    for (int c = 1; c <= 5; ++c)
        QTest::addRow("look-around in cycle %d", c) << c;
}

void TestFramePlayer::wholeCycle()
{
    QFETCH(int, lookCycle);
    const FigureAnchors anchors = FigureAnchors::standard();
    QCOMPARE(anchors.start, QPoint(372, 327));
    QCOMPARE(anchors.end, QPoint(43, 327));
    int randomCalls = 0;
    FramePlayer player(anchors, pickCycle(lookCycle, &randomCalls));

    const std::vector<FrameStep> steps = runCycle(player);
    // One quiet step to begin, then every step draws exactly one frame.
    QCOMPARE(int(steps.size()), 1 + 12 + 5 * 14 + 19 + 10 + 11);
    QVERIFY(!steps[0].drawn);
    // The random source is asked exactly once per whole cycle, so the look-around lands in only
    // one walk cycle.
    QCOMPARE(randomCalls, 1);

    int i = 1;
    // Entrance: in place at the start anchor, each frame held 50 ms.
    for (int k = 0; k < 12; ++k, ++i) {
        const FrameStep &s = steps[i];
        QVERIFY(s.drawn);
        QCOMPARE(s.phase, 1);
        QCOMPARE(s.strip, Strip::Start);
        QCOMPARE(s.frame, k);
        QCOMPARE(s.pos, QPoint(372, 327));
        QCOMPARE(s.pauseMs, 50);
    }
    // Walk: five cycles of 14 frames from x0 - 4, 57 pixels a cycle; the look-around stands
    // where the fourth frame of its cycle left the figure.
    for (int cycle = 1; cycle <= 5; ++cycle) {
        // Each walk cycle starts 57 pixels left of the one before: 13 paces of 4 and one of 5,
        // which gives x0 values of 368, 311, 254, 197 and 140.
        int x = 368 - 57 * (cycle - 1);
        for (int k = 0; k < 14; ++k) {
            // The look-around is slipped in before loop frame 4 of the chosen cycle. After four
            // 4-pixel paces x has dropped by 16. Its 19 frames stand still, and the walk then
            // resumes with frame 4 at that same x.
            if (cycle == lookCycle && k == 4) {
                QCOMPARE(x, 368 - 57 * (cycle - 1) - 16);
                for (int l = 0; l < 19; ++l, ++i) {
                    const FrameStep &s = steps[i];
                    QCOMPARE(s.phase, 2);
                    QCOMPARE(s.strip, Strip::Look);
                    QCOMPARE(s.frame, l);
                    QCOMPARE(s.pos, QPoint(x, 327));
                    QCOMPARE(s.pauseMs, 0);
                }
            }
            const FrameStep &s = steps[i++];
            QCOMPARE(s.phase, 2);
            QCOMPARE(s.strip, Strip::Loop);
            QCOMPARE(s.frame, k);
            QCOMPARE(s.pos, QPoint(x, 327));
            QCOMPARE(s.pauseMs, 0);
            // Only the pace after frame 7 is 5 pixels; that extra pixel makes the 57 per cycle.
            x -= (k == 7) ? 5 : 4;
        }
    }
    // Walk off: ten more paces that end exactly on the end anchor.
    for (int k = 0; k < 10; ++k, ++i) {
        const FrameStep &s = steps[i];
        QCOMPARE(s.phase, 3);
        QCOMPARE(s.strip, Strip::Loop);
        QCOMPARE(s.frame, k);
        // The five cycles end at 368 - 5 * 57 = 83. Ten paces of 4 then draw at 83 down to 47.
        QCOMPARE(s.pos, QPoint(83 - 4 * k, 327));
    }
    // One more 4-pixel pace past the last walk-off frame, 47 - 4 = 43, is exactly the end anchor's
    // x.
    QCOMPARE(steps[i - 1].pos.x() - 4, anchors.end.x());
    // Exit: in place at the end anchor; only the last frame lets the figure go.
    for (int k = 0; k < 11; ++k, ++i) {
        const FrameStep &s = steps[i];
        QCOMPARE(s.phase, 4);
        QCOMPARE(s.strip, Strip::End);
        QCOMPARE(s.frame, k);
        QCOMPARE(s.pos, QPoint(43, 327));
        QCOMPARE(s.pauseMs, 50);
        // eraseAfter is set on frame 10 alone, the last of the 11 exit frames.
        QCOMPARE(s.eraseAfter, k == 10);
    }
    // No step is left over: the run ended right after the last exit frame.
    QCOMPARE(i, int(steps.size()));

    // Back at rest, and the next cycle starts the same way.
    QCOMPARE(player.gleftPt(), 0);
    QCOMPARE(player.walkLoops(), 0);
    QCOMPARE(player.lookAtLoop(), 0);
    // A finished cycle behaves like a new player: one quiet step, then Start frame 0.
    const FrameStep quiet = player.PlayNextFrame();
    QVERIFY(!quiet.drawn);
    const FrameStep again = player.PlayNextFrame();
    QCOMPARE(again.strip, Strip::Start);
    QCOMPARE(again.frame, 0);
}

void TestFramePlayer::randomPicksEveryCycle_data()
{
    QTest::addColumn<double>("rnd");
    QTest::addColumn<int>("cycle");
    QTest::newRow("0 gives the first cycle") << 0.0 << 1;
    QTest::newRow("just under 0.2 still the first") << 0.1999 << 1;
    QTest::newRow("0.2 gives the second") << 0.2 << 2;
    QTest::newRow("just under 1 gives the fifth") << 0.999999 << 5;
    QTest::newRow("a source that returns 1 stays in range") << 1.0 << 5;
}

void TestFramePlayer::randomPicksEveryCycle()
{
    QFETCH(double, rnd);
    QFETCH(int, cycle);
    FramePlayer player(FigureAnchors::standard(), [rnd] { return rnd; });
    // Fourteen steps are enough, because by the first walk frame the random source has been asked
    // and the cycle is chosen.
    for (int i = 0; i < 14; ++i) // rest, 12 entrance frames, first walk frame
        player.PlayNextFrame();
    QCOMPARE(player.animPhase(), 2);
    // The row for 1.0 needs the choice held to 5 rather than running past the last of the five
    // cycles.
    QCOMPARE(player.lookAtLoop(), cycle);
}

void TestFramePlayer::gleftPtOnlyWhileWalking()
{
    FramePlayer player(FigureAnchors::standard(), pickCycle(3));
    for (int i = 0; i < 13; ++i) {
        player.PlayNextFrame();
        // gleftPt stays 0 through the quiet step and all 12 entrance frames.
        QCOMPARE(player.gleftPt(), 0);
    }
    player.PlayNextFrame(); // first walk frame
    // After the first walk frame, drawn at 368, gleftPt already holds the next pace's x, 364.
    QCOMPARE(player.gleftPt(), 368 - 4);
    while (player.animPhase() != 4)
        player.PlayNextFrame();
    QCOMPARE(player.gleftPt(), 43);
}

void TestFramePlayer::pleaseStopResets_data()
{
    QTest::addColumn<int>("stepsBefore");
    QTest::addColumn<bool>("value");
    QTest::newRow("during the entrance") << 5 << true;
    QTest::newRow("during the walk, the value false is a stop too") << 40 << false;
    // With the look-around in cycle 3: 13 steps of rest and entrance, 28 frames of cycles 1 and 2,
    // 4 frames into cycle 3, then 3 look-around frames.
    QTest::newRow("during the look-around") << 13 + 14 * 2 + 4 + 3 << true;
    // 89 is the 70 walk frames plus the 19 look-around frames; after the 10 walk-off paces, 3 exit
    // frames have played.
    QTest::newRow("during the exit") << 1 + 12 + 89 + 10 + 3 << true;
}

void TestFramePlayer::pleaseStopResets()
{
    QFETCH(int, stepsBefore);
    QFETCH(bool, value);
    FramePlayer player(FigureAnchors::standard(), pickCycle(3));
    for (int i = 0; i < stepsBefore; ++i)
        player.PlayNextFrame();
    QVERIFY(player.animPhase() != 0);
    // Passing any value, true or false, stops the cycle: the step draws nothing and every counter
    // returns to 0. The player then restarts like a new one, with a quiet step and then Start.
    const FrameStep s = player.PlayNextFrame(value);
    QVERIFY(!s.drawn);
    QCOMPARE(player.animPhase(), 0);
    QCOMPARE(player.animFrame(), 0);
    QCOMPARE(player.walkLoops(), 0);
    QCOMPARE(player.lookAtLoop(), 0);
    QCOMPARE(player.lookFrame(), 0);
    QCOMPARE(player.gleftPt(), 0);
    QVERIFY(!player.PlayNextFrame().drawn);
    QCOMPARE(player.PlayNextFrame().strip, Strip::Start);
}

void TestFramePlayer::byePlace_data()
{
    QTest::addColumn<int>("stepsBefore");
    QTest::addColumn<QPoint>("place");
    // Before the walk begins, the place is the same whether nothing or part of the entrance was
    // drawn. In every row the place's y is 15 pixels above the walk line at 327.
    QTest::newRow("before anything was drawn") << 0 << QPoint(369, 312);
    QTest::newRow("a search shorter than the entrance") << 6 << QPoint(369, 312);
    // Three walk frames drew at 368, 364 and 360, so the figure's next place is 356, which is 368
    // - 12.
    QTest::newRow("walking: where the figure is") << 1 + 12 + 3 << QPoint(368 - 12, 312);
    QTest::newRow("exiting: at the end anchor") << 1 + 12 + 89 + 10 + 2 << QPoint(43, 312);
}

void TestFramePlayer::byePlace()
{
    QFETCH(int, stepsBefore);
    QFETCH(QPoint, place);
    // With the look-around in the last cycle, the walking row sees only plain paces.
    FramePlayer player(FigureAnchors::standard(), pickCycle(5));
    for (int i = 0; i < stepsBefore; ++i)
        player.PlayNextFrame();
    QCOMPARE(player.beginBye(), place);
    // beginBye also leaves gleftPt at the x it returned.
    QCOMPARE(player.gleftPt(), place.x());
}

void TestFramePlayer::compactLayoutRaisesTheWalk()
{
    // An offset of 90 raises both the figure and the bye place by 90 pixels: 327 becomes 237, and
    // 312 becomes 222.
    FramePlayer player(FigureAnchors::standard(90), pickCycle(1));
    player.PlayNextFrame();
    QCOMPARE(player.PlayNextFrame().pos, QPoint(372, 237));
    QCOMPARE(player.beginBye(), QPoint(369, 222));
}

QTEST_GUILESS_MAIN(TestFramePlayer)
#include "tst_frameplayer.moc"
