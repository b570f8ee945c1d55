// The panel sweep: when the search type changes, the old field panel slides up out of sight.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace platform {
class GadgetSounds;
}

namespace anim {

// The scratch picture `formChanger`: shows the sliding copy of the old panel.
class SweepCanvas final : public QWidget
{
    Q_OBJECT
public:
    explicit SweepCanvas(QWidget *parent);
    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

class PanelSweep final : public QObject
{
    Q_OBJECT
public:
    // Part of the window that shows and hides panels; formChanger has no companions, so the
    // default simply sets its visibility.
    using PanelVisibility = std::function<void(QWidget *control, bool visible)>;

    static constexpr int Steps = 10;
    static constexpr int StepMs = 10;
    static QPoint defaultAnchor() { return QPoint(44, 81); } // bluescreenAnchor 660, 1215 twips
    static QSize panelSize() { return QSize(444, 79); }

    PanelSweep(QWidget *window, platform::GadgetSounds *sounds, PanelVisibility setPanelVisible = {},
        QObject *parent = nullptr);

    // The top-left of the field panels (bluescreenAnchor), in window pixels.
    void setAnchor(QPoint anchor) { m_anchor = anchor; }
    QPoint anchor() const { return m_anchor; }

    // Copies the panel as it is shown now, plays its sound and lays the copy over the panel
    // at once; the copy then slides up one tenth of its height every 10 ms and goes after
    // the tenth step. The caller may change the panel right after this returns: the change
    // is revealed when the copy has slid away.
    void playPanelSweep();
    bool isRunning() const { return m_timer.isActive(); }

    SweepCanvas *formChanger() const { return m_formChanger; }
    const QImage &offscreen() const { return m_offscreen; }
    QColor clearColour() const { return m_clearColour; }
    void setClearColour(const QColor &c) { m_clearColour = c; }

Q_SIGNALS:
    void stepped(int step);
    void finished();

private:
    void step();
    void finish();
    QImage slidFrame(int step) const;

    QPointer<QWidget> m_window;
    platform::GadgetSounds *m_sounds;
    PanelVisibility m_setPanelVisible;
    QPointer<SweepCanvas> m_formChanger;
    QPoint m_anchor = defaultAnchor();
    QColor m_clearColour = Qt::black;
    QImage m_offscreen;
    QTimer m_timer;
    int m_step = 0;
};

} // namespace anim
