// The walking figure's frame player: which strip, frame and place each animation step draws.
// QtCore only, so the whole walk can be stepped through without a window.
#pragma once

#include <QPoint>
#include <QSize>
#include <functional>
#include <optional>

namespace anim {

// The five filmstrips; each is a row of equal frames, frame k at x = width × k.
enum class Strip { Start, Loop, Look, End, Bye };

struct StripInfo {
    int frames;
    QSize frameSize;
};

constexpr StripInfo stripInfo(Strip s)
{
    switch (s) {
    case Strip::Start:
        return { 12, { 121, 92 } };
    case Strip::Loop:
        return { 14, { 121, 92 } };
    case Strip::Look:
        return { 19, { 121, 92 } };
    case Strip::End:
        return { 11, { 121, 92 } };
    case Strip::Bye:
        return { 6, { 121, 117 } };
    }
    return { 0, { 0, 0 } };
}

// Pixel positions the figure is placed by, taken from the anchors on the window.
struct FigureAnchors {
    QPoint start; // startAnchor: entrance, and where the walk begins
    QPoint end; // endAnchor: exit
    int animLeft; // animAnchor, the area repainted after the goodbye
    int animTop;
    QSize animSize;

    // The designed places (twips / 15), raised by the compact layout's shift.
    static FigureAnchors standard(int compactShift = 0);
};

// What one step of the player does.
struct FrameStep {
    bool drawn = false; // false: the step only changed state
    int phase = 0; // the phase the frame belongs to (1 to 4)
    Strip strip = Strip::Start;
    int frame = 0;
    QPoint pos; // top-left of the frame, window pixels
    int pauseMs = 0; // entrance and exit frames stay up at least this long
    bool eraseAfter = false; // the exit is over: the figure goes once the pause has passed
};

class FramePlayer final
{
public:
    // Returns a number in [0, 1), like the runtime's Rnd.
    using RandomSource = std::function<double()>;

    static constexpr int EntranceFrames = 12;
    static constexpr int WalkFrames = 14;
    static constexpr int LookFrames = 19;
    static constexpr int WalkOffFrames = 10;
    static constexpr int ExitFrames = 11;
    static constexpr int FramePauseMs = 50;

    explicit FramePlayer(const FigureAnchors &anchors, RandomSource rnd = {});

    // One step of the walk. With pleaseStop given, whatever its value, everything goes back to
    // the start instead and nothing is drawn.
    FrameStep PlayNextFrame(std::optional<bool> pleaseStop = std::nullopt);

    // The goodbye starts where the figure is, or just beside the entrance when it has not yet
    // walked; returns the top-left of the goodbye frames.
    QPoint beginBye();

    void setAnchors(const FigureAnchors &anchors) { m_anchors = anchors; }
    const FigureAnchors &anchors() const { return m_anchors; }

    // The figure's x while it walks; 0 = not walking.
    int gleftPt() const { return m_gleftPt; }
    int animPhase() const { return m_animPhase; }
    int animFrame() const { return m_animFrame; }
    int walkLoops() const { return m_walkLoops; }
    int lookAtLoop() const { return m_lookAtLoop; }
    int lookFrame() const { return m_lookFrame; }

private:
    void reset();
    FrameStep walkStep();

    FigureAnchors m_anchors;
    RandomSource m_rnd;
    qint32 m_animPhase = 0;
    qint32 m_animFrame = 0;
    qint32 m_walkLoops = 0;
    qint32 m_lookAtLoop = 0;
    qint32 m_lookFrame = 0;
    qint32 m_gleftPt = 0;
};

} // namespace anim
