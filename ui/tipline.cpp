// Tip line: table lookup, busy rule and the two-step green change-over driven by a timer.
#include "ui/tipline.h"

#include "ui/accessibility.h"
#include "ui/artwork.h"
#include "ui/tiptable.h"

#include <QLabel>
#include <QWidget>

const QColor TipLine::kSettled(0, 255, 0);
const QColor TipLine::kFading(0, 128, 0);

TipLine::TipLine(QWidget *window, BusyProbe isBusy, QObject *parent)
    : QObject(parent), m_isBusy(std::move(isBusy))
{
    m_tipText = new QLabel(window);
    m_tipText->setObjectName(QStringLiteral("tipText"));
    // The line also shows a result's link, which a page wrote: text, never markup.
    m_tipText->setTextFormat(Qt::PlainText);
    // The tips and the progress of a search reach a screen reader as status text.
    accessibility::setRole(m_tipText, QAccessible::StatusBar);
    m_tipText->setAccessibleDescription(QStringLiteral("tip line"));
    m_tipText->setFont(artwork::tipFont());
    m_tipText->setAutoFillBackground(true);
    m_tipText->setIndent(3);
    m_tipText->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QPalette pal = m_tipText->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, kSettled);
    m_tipText->setPalette(pal);
    m_tipText->hide();

    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(kChangeOverStepMs);
    connect(&m_stepTimer, &QTimer::timeout, this, &TipLine::runStep);
}

void TipLine::loadTipTable()
{
    m_tips = tiptable::loadTipTable();
}

bool TipLine::isStatusTip(int tipNum)
{
    return tiptable::isStatusTip(tipNum);
}

void TipLine::ShowTip(int tipNum, const std::optional<QString> &tipString)
{
    const bool busy = m_isBusy && m_isBusy();
    // During a transfer the line belongs to the progress texts.
    if (busy && !isStatusTip(tipNum))
        return;
    if (!busy)
        m_tipText->show();
    if (tipNum < -1)
        return;

    Request request{tipNum, {}};
    if (tipNum >= 0)
        request.text = tipString ? *tipString : m_tips.value(tipNum);

    // Pointer moves come in bursts: while a change-over runs only the latest hover tip
    // matters, but progress texts are all shown in turn.
    if (!m_queue.empty() && !isStatusTip(tipNum) && !isStatusTip(m_queue.back().tipNum))
        m_queue.back() = request;
    else
        m_queue.push_back(request);
    if (!m_busyChanging)
        startNext();
}

void TipLine::startNext()
{
    while (!m_queue.empty()) {
        const Request request = m_queue.front();
        m_queue.pop_front();
        m_steps.clear();
        if (request.tipNum >= 0) {
            if (request.text == m_lastTipText)
                continue; // already shown: nothing to redraw
            if (m_lastTipNum > -1)
                m_steps.emplace_back(m_lastTipText, kFading);
            m_steps.emplace_back(request.text, kFading);
            m_steps.emplace_back(request.text, kSettled);
        } else {
            if (m_lastTipNum > -1)
                m_steps.emplace_back(m_lastTipText, kFading);
            m_steps.emplace_back(QString(), kFading);
        }
        m_current = request;
        m_busyChanging = true;
        runStep();
        return;
    }
}

void TipLine::runStep()
{
    if (m_steps.empty())
        return;
    const auto [text, colour] = m_steps.front();
    m_steps.pop_front();
    paint(text, colour);
    if (!m_steps.empty()) {
        m_stepTimer.start();
        return;
    }
    m_lastTipNum = m_current.tipNum;
    m_lastTipText = m_current.text;
    m_busyChanging = false;
    emit settled();
    startNext();
}

void TipLine::paint(const QString &text, const QColor &colour)
{
    QPalette pal = m_tipText->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_tipText->setPalette(pal);
    // A new text reaches a screen reader through the label itself.
    m_tipText->setText(text);
    m_tipText->repaint();
    emit displayed(text, colour);
}
