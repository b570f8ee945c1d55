// The walking figure's phases: entrance, walk with one look-around, walk off, exit.
#include "ui/anim/frameplayer.h"

#include <QRandomGenerator>
#include <algorithm>
#include <utility>

namespace anim {

FigureAnchors FigureAnchors::standard(int compactShift)
{
    // startAnchor 5580, 4905; endAnchor 645, 4905; animAnchor 5400, 4680, 1950 x 1830 twips.
    return FigureAnchors { QPoint(372, 327 - compactShift), QPoint(43, 327 - compactShift), 360,
        312 - compactShift, QSize(130, 122) };
}

FramePlayer::FramePlayer(const FigureAnchors &anchors, RandomSource rnd)
    : m_anchors(anchors)
    , m_rnd(std::move(rnd))
{
    if (!m_rnd)
        m_rnd = [] { return QRandomGenerator::global()->generateDouble(); };
}

void FramePlayer::reset()
{
    m_animPhase = 0;
    m_animFrame = 0;
    m_walkLoops = 0;
    m_lookAtLoop = 0;
    m_lookFrame = 0;
    m_gleftPt = 0;
}

FrameStep FramePlayer::PlayNextFrame(std::optional<bool> pleaseStop)
{
    FrameStep step;
    if (pleaseStop.has_value()) {
        reset();
        return step;
    }

    const QPoint start = m_anchors.start;
    const QPoint end = m_anchors.end;
    switch (m_animPhase) {
    case 0:
        m_animPhase = 1;
        break;

    case 1: // entrance, in place at the start anchor
        step = { true, 1, Strip::Start, m_animFrame, start, FramePauseMs, false };
        if (++m_animFrame >= EntranceFrames) {
            m_animPhase = 2;
            m_animFrame = 0;
        }
        break;

    case 2:
        step = walkStep();
        break;

    case 3: // the last few paces, which bring the figure onto the end anchor
        step = { true, 3, Strip::Loop, m_animFrame, QPoint(m_gleftPt, start.y()), 0, false };
        m_gleftPt -= 4;
        if (++m_animFrame >= WalkOffFrames) {
            m_animPhase = 4;
            m_gleftPt = end.x();
            m_animFrame = 0;
        }
        break;

    case 4: // exit, in place at the end anchor
        step = { true, 4, Strip::End, m_animFrame, end, FramePauseMs, false };
        if (++m_animFrame >= ExitFrames) {
            step.eraseAfter = true;
            reset();
        }
        break;

    default:
        reset();
        break;
    }
    return step;
}

FrameStep FramePlayer::walkStep()
{
    const int y = m_anchors.start.y();
    if (m_walkLoops == 0) {
        m_gleftPt = m_anchors.start.x() - 4;
        m_walkLoops = 1;
        // A whole number from 1 to 5: the walk cycle that holds the look-around.
        m_lookAtLoop = std::clamp(int(5 * m_rnd() + 1), 1, 5);
    }

    FrameStep step;
    if (m_walkLoops < 6) {
        if (m_walkLoops == m_lookAtLoop && m_animFrame == 4) {
            // The figure stands still and looks around, then walks on with frame 4.
            step = { true, 2, Strip::Look, m_lookFrame, QPoint(m_gleftPt, y), 0, false };
            if (++m_lookFrame >= LookFrames) {
                m_lookAtLoop = 0;
                m_lookFrame = 0;
            }
        } else {
            step = { true, 2, Strip::Loop, m_animFrame, QPoint(m_gleftPt, y), 0, false };
            ++m_animFrame;
            // One pace of the cycle is longer, so that a cycle covers 57 pixels.
            m_gleftPt -= (m_animFrame == 8) ? 5 : 4;
            if (m_animFrame >= WalkFrames) {
                m_animFrame = 0;
                ++m_walkLoops;
            }
        }
    }
    if (m_walkLoops >= 6) {
        m_walkLoops = 0;
        m_animPhase = 3;
        m_animFrame = 0;
    }
    return step;
}

QPoint FramePlayer::beginBye()
{
    if (m_gleftPt == 0)
        m_gleftPt = m_anchors.start.x() - 3;
    return QPoint(m_gleftPt, m_anchors.end.y() - 15);
}

} // namespace anim
