// The walking figure on the window: the 100 ms animation timer, the frame player, the goodbye.
#pragma once

#include "ui/anim/filmstrips.h"
#include "ui/anim/frameplayer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class QWidget;

namespace anim {

class FigureOverlay;

class FigureAnimation final : public QObject
{
    Q_OBJECT
public:
    // True while the search transfer is active (gSockConnected(0) or gSockBusy(0)).
    using TransferActive = std::function<bool()>;

    FigureAnimation(QWidget *window, const FigureAnchors &anchors, TransferActive transferActive,
        FramePlayer::RandomSource rnd = {}, QObject *parent = nullptr);
    ~FigureAnimation() override;

    // Timer1: switched on when the search request goes out; the goodbye switches it off.
    // Each tick steps the figure while the search transfer is active, and also whenever the
    // figure is not walking (gleftPt 0), so an entrance already begun is finished.
    void startTimer1();
    QTimer &Timer1() { return m_timer1; }

    // One step of the walk; with pleaseStop given, whatever its value, a reset instead.
    void PlayNextFrame(std::optional<bool> pleaseStop = std::nullopt);

    // The figure sits down, waves six frames 50 ms apart where it stands (or beside the
    // entrance when it never walked), and is gone. The end of a search calls this and then
    // PlayNextFrame(pleaseStop).
    void playByeAnimation();
    bool byePlaying() const { return m_byeTimer.isActive(); }
    // An entrance or exit frame is having its short hold; a step asked for now follows it.
    bool pausing() const { return m_pause.isActive(); }

    int gleftPt() const { return m_player.gleftPt(); }
    const FramePlayer &player() const { return m_player; }
    FigureOverlay *overlay() const { return m_overlay; }
    const FilmStrips &strips() const { return m_strips; }

    // The compact layout moves the anchors up.
    void setAnchors(const FigureAnchors &anchors) { m_player.setAnchors(anchors); }

Q_SIGNALS:
    void frameShown(anim::Strip strip, int frame, QPoint topLeft);
    void figureGone();
    void byeFinished();

private:
    void onTimer1();
    void onPauseOver();
    void onByeTick();
    void show(Strip strip, int frame, QPoint topLeft);
    void erase();

    FramePlayer m_player;
    FilmStrips m_strips;
    TransferActive m_transferActive;
    QPointer<FigureOverlay> m_overlay;
    QTimer m_timer1;
    QTimer m_pause; // the short hold after an entrance or exit frame
    bool m_stepPending = false;
    bool m_eraseAfterPause = false;
    QTimer m_byeTimer;
    int m_byeFrame = 0;
    QPoint m_byePos;
};

} // namespace anim
