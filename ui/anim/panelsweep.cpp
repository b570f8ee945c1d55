// Slides a copy of the old field panel up in ten timer steps over the new one.
#include "ui/anim/panelsweep.h"

#include "platform/sound.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtMath>
#include <utility>

namespace anim {

SweepCanvas::SweepCanvas(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("formChanger"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void SweepCanvas::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void SweepCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawImage(0, 0, m_image);
}

PanelSweep::PanelSweep(
    QWidget *window, platform::GadgetSounds *sounds, PanelVisibility setPanelVisible, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_sounds(sounds)
    , m_setPanelVisible(std::move(setPanelVisible))
    , m_formChanger(new SweepCanvas(window))
{
    if (!m_setPanelVisible)
        m_setPanelVisible = [](QWidget *w, bool visible) { w->setVisible(visible); };
    // Parked out of sight until a sweep needs it.
    m_formChanger->resize(panelSize());
    m_formChanger->move(-panelSize().width() - 10, 0);
    m_formChanger->hide();

    m_timer.setInterval(StepMs);
    connect(&m_timer, &QTimer::timeout, this, &PanelSweep::step);
}

void PanelSweep::playPanelSweep()
{
    if (!m_window || !m_formChanger)
        return;
    // A sweep still under way is finished first, so the copy is of the panel, not of itself.
    if (isRunning())
        finish();

    const QSize size = panelSize();
    m_offscreen = m_window->grab(QRect(m_anchor, size)).toImage().convertToFormat(QImage::Format_RGB32);
    if (m_offscreen.deviceIndependentSize().toSize() != size) {
        // The copy keeps the pixels of the screen it was taken from.
        const qreal dpr = m_window->devicePixelRatioF();
        QImage full(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)), QImage::Format_RGB32);
        full.setDevicePixelRatio(dpr);
        full.fill(m_clearColour);
        QPainter(&full).drawImage(0, 0, m_offscreen);
        m_offscreen = full;
    }
    if (m_sounds)
        m_sounds->playGadgetSound(QString::fromLatin1(platform::sounds::Loop));

    m_step = 0;
    m_formChanger->setImage(slidFrame(0));
    m_formChanger->move(m_anchor);
    m_formChanger->raise();
    m_setPanelVisible(m_formChanger, true);
    m_timer.start();
}

QImage PanelSweep::slidFrame(int step) const
{
    // Counted in the copy's own pixels, so a dense screen slides as finely as it shows.
    const int h = m_offscreen.height();
    const int gone = h * step / Steps;
    QImage img(m_offscreen.size(), QImage::Format_RGB32);
    img.fill(m_clearColour);
    if (gone < h) {
        QImage rest = m_offscreen.copy(0, gone, m_offscreen.width(), h - gone);
        rest.setDevicePixelRatio(1.0);
        QPainter p(&img);
        p.drawImage(QPoint(0, 0), rest);
    }
    img.setDevicePixelRatio(m_offscreen.devicePixelRatio());
    return img;
}

void PanelSweep::step()
{
    ++m_step;
    if (m_formChanger)
        m_formChanger->setImage(slidFrame(m_step));
    Q_EMIT stepped(m_step);
    if (m_step >= Steps)
        finish();
}

void PanelSweep::finish()
{
    m_timer.stop();
    if (m_formChanger)
        m_setPanelVisible(m_formChanger, false);
    Q_EMIT finished();
}

} // namespace anim
