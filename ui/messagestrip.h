// The one-line message strip under the results: short texts blink, long ones stay lit, and
// after four ticks the strip goes away by itself.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class GadgetPanels;

class MessageStrip final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 500;
    static constexpr int kTicksShown = 4;
    static constexpr int kBlinkBelow = 40; // texts shorter than this blink

    explicit MessageStrip(GadgetPanels &panels, QObject *parent = nullptr);

    // Puts text into the strip, shows it with the footer and starts the timer.
    void showMessage(const QString &text);

    QTimer &msgTimer() { return m_msgTimer; }
    int tickCount() const { return m_tickCount; }

signals:
    // One tick has been handled completely (including its blink pause).
    void tickHandled(int tickCount);

private:
    void tick();
    void finishTick();

    GadgetPanels &m_panels;
    QTimer m_msgTimer;
    QTimer m_blinkPause;
    int m_tickCount = 0;
    QString m_lastSeen;
};
