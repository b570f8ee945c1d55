// Drives the frame player from Timer1 and paints its frames on the overlay; every pause is a
// timer step, so the window keeps answering while the figure walks.
#include "ui/anim/figureanimation.h"

#include "ui/anim/figureoverlay.h"

#include <QWidget>
#include <utility>

namespace anim {

FigureAnimation::FigureAnimation(QWidget *window, const FigureAnchors &anchors, TransferActive transferActive,
    FramePlayer::RandomSource rnd, QObject *parent)
    : QObject(parent)
    , m_player(anchors, std::move(rnd))
    , m_strips(window ? window->devicePixelRatioF() : 1.0)
    , m_transferActive(std::move(transferActive))
    , m_overlay(new FigureOverlay(window))
{
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(100);
    connect(&m_timer1, &QTimer::timeout, this, &FigureAnimation::onTimer1);

    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &FigureAnimation::onPauseOver);

    m_byeTimer.setInterval(50);
    connect(&m_byeTimer, &QTimer::timeout, this, &FigureAnimation::onByeTick);
}

FigureAnimation::~FigureAnimation()
{
    // The overlay belongs to the window, which may outlive us.
    delete m_overlay.data();
}

void FigureAnimation::startTimer1()
{
    m_timer1.start();
}

void FigureAnimation::onTimer1()
{
    // While the goodbye plays the stage is taken; a tick that comes meanwhile is simply missed,
    // as it would be behind any other busy moment of the window.
    if (byePlaying())
        return;
    if ((m_transferActive && m_transferActive()) || m_player.gleftPt() == 0)
        PlayNextFrame();
}

void FigureAnimation::PlayNextFrame(std::optional<bool> pleaseStop)
{
    if (pleaseStop.has_value()) {
        m_player.PlayNextFrame(pleaseStop);
        m_stepPending = false;
        // A figure left standing would never be repainted away; the goodbye clears its own.
        if (!byePlaying() && !m_eraseAfterPause) {
            m_pause.stop();
            erase();
        }
        return;
    }
    if (m_pause.isActive()) {
        // The last entrance or exit frame has not had its moment yet.
        m_stepPending = true;
        return;
    }
    const FrameStep step = m_player.PlayNextFrame();
    if (step.drawn)
        show(step.strip, step.frame, step.pos);
    if (step.pauseMs > 0) {
        m_eraseAfterPause = step.eraseAfter;
        m_pause.start(step.pauseMs);
    }
}

void FigureAnimation::onPauseOver()
{
    if (m_eraseAfterPause) {
        m_eraseAfterPause = false;
        erase();
    }
    if (m_stepPending) {
        m_stepPending = false;
        PlayNextFrame();
    }
}

void FigureAnimation::playByeAnimation()
{
    m_timer1.stop();
    m_pause.stop();
    m_stepPending = false;
    m_eraseAfterPause = false;
    m_byePos = m_player.beginBye();
    m_byeFrame = 0;
    show(Strip::Bye, 0, m_byePos);
    m_byeTimer.start();
}

void FigureAnimation::onByeTick()
{
    ++m_byeFrame;
    if (m_byeFrame < stripInfo(Strip::Bye).frames) {
        show(Strip::Bye, m_byeFrame, m_byePos);
        return;
    }
    m_byeTimer.stop();
    erase();
    Q_EMIT byeFinished();
}

void FigureAnimation::show(Strip strip, int frame, QPoint topLeft)
{
    if (m_overlay) {
        // A window moved to a screen of another density gets frames drawn for it.
        const qreal dpr = m_overlay->devicePixelRatioF();
        if (!qFuzzyCompare(m_strips.devicePixelRatio(), dpr))
            m_strips = FilmStrips(dpr);
        m_overlay->showFrame(m_strips.frame(strip, frame), topLeft);
    }
    Q_EMIT frameShown(strip, frame, topLeft);
}

void FigureAnimation::erase()
{
    if (m_overlay && m_overlay->hasFrame()) {
        m_overlay->clearFrame();
        Q_EMIT figureGone();
    }
}

} // namespace anim
