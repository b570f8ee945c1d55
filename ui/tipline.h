// The tip line at the bottom of the window: hover tips and, during a transfer, its progress.
#pragma once

#include "ui/gadgetstate.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <optional>

class QLabel;
class QWidget;

class TipLine final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kChangeOverStepMs = 100;
    static const QColor kSettled; // bright green
    static const QColor kFading;  // dark green, during the change-over

    TipLine(QWidget *window, BusyProbe isBusy, QObject *parent = nullptr);

    QLabel *tipText() const { return m_tipText; }

    // Loads the 55 texts; tips shown before this find no text.
    void loadTipTable();
    const QStringList &tips() const { return m_tips; }

    // Shows tip tipNum (or tipString instead of its table text); -1 empties the line. The old
    // text fades to dark green and the new one settles in bright green over 100 ms steps; the
    // steps run on a timer, queued behind a change-over that is still going on.
    void ShowTip(int tipNum, const std::optional<QString> &tipString = std::nullopt);
    static bool isStatusTip(int tipNum);

    int lastTipNum() const { return m_lastTipNum; }
    QString lastTipText() const { return m_lastTipText; }
    // The tip state starts at 0 after the window's initialisation.
    void resetTipState(int tipNum) { m_lastTipNum = tipNum; }
    bool changingOver() const { return m_busyChanging; }

signals:
    // Every change of what the line shows, in order.
    void displayed(const QString &text, const QColor &colour);
    // A change-over has finished and the line is settled.
    void settled();

private:
    struct Request {
        int tipNum;
        QString text;
    };
    void startNext();
    void runStep();
    void paint(const QString &text, const QColor &colour);

    QLabel *m_tipText = nullptr;
    BusyProbe m_isBusy;
    QStringList m_tips;
    int m_lastTipNum = 0;
    QString m_lastTipText;

    std::deque<Request> m_queue;
    std::deque<std::pair<QString, QColor>> m_steps; // what to show at each remaining step
    Request m_current{-1, {}};
    bool m_busyChanging = false;
    QTimer m_stepTimer;
};
