// A see-through layer over the gadget's skin that shows the animation frame of the moment.
#pragma once

#include <QImage>
#include <QWidget>

namespace anim {

// Covers its parent entirely and lets every mouse event through; it paints one frame at a time,
// and that frame stays until the next one replaces it or clearFrame() takes it away.
class FigureOverlay final : public QWidget
{
    Q_OBJECT
public:
    explicit FigureOverlay(QWidget *parent);

    void showFrame(const QImage &frame, QPoint topLeft);
    void clearFrame();

    bool hasFrame() const { return !m_frame.isNull(); }
    QPoint framePos() const { return m_pos; }
    const QImage &frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect frameRect() const { return QRect(m_pos, m_frame.deviceIndependentSize().toSize()); }

    QImage m_frame;
    QPoint m_pos;
};

} // namespace anim
