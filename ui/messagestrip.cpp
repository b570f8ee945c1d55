// Message strip timer: the show, blink and hide rules, with the blink pause on a timer.
#include "ui/messagestrip.h"

#include "ui/accessibility.h"
#include "ui/panels.h"

#include <QFrame>
#include <QLabel>

MessageStrip::MessageStrip(GadgetPanels &panels, QObject *parent) : QObject(parent), m_panels(panels)
{
    m_msgTimer.setObjectName(QStringLiteral("msgTimer"));
    m_msgTimer.setInterval(kTickMs);
    connect(&m_msgTimer, &QTimer::timeout, this, &MessageStrip::tick);
    m_blinkPause.setSingleShot(true);
    m_blinkPause.setInterval(kTickMs);
    connect(&m_blinkPause, &QTimer::timeout, this, &MessageStrip::finishTick);
}

void MessageStrip::showMessage(const QString &text)
{
    QLabel *strip = m_panels.tickerMember();
    const bool again = strip->text() == text;
    strip->setText(text);
    m_panels.setPanelVisible(strip, true);
    // The label tells a screen reader of a new text itself; the same message again is news too.
    if (again)
        accessibility::announceText(strip);
    if (!m_blinkPause.isActive())
        m_msgTimer.start();
}

void MessageStrip::tick()
{
    QLabel *strip = m_panels.tickerMember();
    if (strip->text() != m_lastSeen) {
        // A new message gets its full time.
        m_tickCount = 0;
        m_lastSeen = strip->text();
    }
    if (m_tickCount == kTicksShown) {
        m_panels.hideMessageStrip();
        m_msgTimer.stop();
        m_tickCount = 0;
        emit tickHandled(kTicksShown);
        return;
    }
    if (strip->isHidden()) {
        strip->show();
        m_panels.resultsFooter()->update();
        // The lit half of a blink; the tick timer waits meanwhile so the dark half is as long.
        m_msgTimer.stop();
        m_blinkPause.start();
        return;
    }
    finishTick();
}

void MessageStrip::finishTick()
{
    QLabel *strip = m_panels.tickerMember();
    if (strip->text().size() < kBlinkBelow)
        strip->hide(); // the footer stays
    ++m_tickCount;
    if (!m_msgTimer.isActive())
        m_msgTimer.start();
    emit tickHandled(m_tickCount);
}
