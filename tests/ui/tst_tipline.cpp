// Tip line change-over and message strip timing, driven by the real timers.
#include "uifixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using Step = std::pair<QString, QColor>;

class TestTipLine : public QObject
{
    Q_OBJECT
private slots:
    void tipTable();
    void changeOver();
    void clearingDimsTheOldTip();
    void busyKeepsTheStatusText();
    void messageStrip_data();
    void messageStrip();
    void newMessageRestartsTheCount();

private:
    // Each displayed emission becomes one (text, colour) step, in emission order.
    static QList<Step> steps(const QSignalSpy &spy)
    {
        QList<Step> out;
        for (const auto &args : spy)
            out.append({args.at(0).toString(), args.at(1).value<QColor>()});
        return out;
    }
};

// The table holds 55 entries. Entry 39 is a single space and entry 45 is empty. Per these checks
// the status tips are numbers 14–17 and 34–37, and -1, 0, 13, 18, 33 and 38 are not.
void TestTipLine::tipTable()
{
    UiFixture f;
    const QStringList &t = f.tips.tips();
    QCOMPARE(t.size(), 55);
    QCOMPARE(t.at(0), QStringLiteral("Select the manner in which the search words are used"));
    QCOMPARE(t.at(11), QStringLiteral("Save the results the current search"));
    QCOMPARE(t.at(39), QStringLiteral(" "));
    QCOMPARE(t.at(45), QString());
    QCOMPARE(t.at(54), QStringLiteral("Search huge shareware archive, or just most popular titles"));
    for (int n : {14, 15, 16, 17, 34, 35, 36, 37})
        QVERIFY(TipLine::isStatusTip(n));
    for (int n : {-1, 13, 18, 33, 38, 0})
        QVERIFY(!TipLine::isStatusTip(n));
}

void TestTipLine::changeOver()
{
    UiFixture f;
    QSignalSpy shown(&f.tips, &TipLine::displayed);
    QSignalSpy settled(&f.tips, &TipLine::settled);
    // The test starts from no tip, so the first change-over has no old text to dim.
    f.tips.resetTipState(-1);

    QElapsedTimer clock;
    clock.start();
    // ShowTip starts the change-over and returns before it ends. settled marks its end, which
    // comes at least 90 ms later.
    f.tips.ShowTip(12);
    // The event loop runs during the change-over: the call returns at once.
    QVERIFY(f.tips.changingOver());
    QVERIFY(settled.wait());
    QVERIFY(clock.elapsed() >= 90);
    const QString newTip = f.tips.tips().at(12);
    // From no tip, the new text is shown first in the fading colour, then in the settled colour.
    QCOMPARE(steps(shown), (QList<Step>{{newTip, TipLine::kFading}, {newTip, TipLine::kSettled}}));
    QCOMPARE(f.tips.lastTipNum(), 12);
    QVERIFY(f.tips.tipText()->isVisibleTo(&f.window));

    // The same tip again redraws nothing.
    shown.clear();
    f.tips.ShowTip(12);
    QVERIFY(!f.tips.changingOver());
    QCOMPARE(shown.count(), 0);

    // Another tip: the old one dims first, then the new one settles.
    f.tips.ShowTip(7);
    QVERIFY(settled.wait());
    const QString close = f.tips.tips().at(7);
    QCOMPARE(steps(shown), (QList<Step>{{newTip, TipLine::kFading}, {close, TipLine::kFading}, {close, TipLine::kSettled}}));

    // A cell's own text in place of the table's.
    shown.clear();
    // For number 0 the second argument replaces the table's text, and it settles in the settled
    // colour.
    f.tips.ShowTip(0, QStringLiteral("http://example.org/"));
    QVERIFY(settled.wait());
    QCOMPARE(f.tips.tipText()->text(), QStringLiteral("http://example.org/"));
    QCOMPARE(f.tips.tipText()->palette().color(QPalette::WindowText), TipLine::kSettled);
}

void TestTipLine::clearingDimsTheOldTip()
{
    UiFixture f;
    QSignalSpy settled(&f.tips, &TipLine::settled);
    f.tips.ShowTip(13);
    QVERIFY(settled.wait());
    QSignalSpy shown(&f.tips, &TipLine::displayed);
    // Clearing dims the old text and then shows empty text in the fading colour, with no
    // settled-colour step. The label stays visible.
    f.tips.ShowTip(-1);
    QVERIFY(settled.wait());
    const QString open = f.tips.tips().at(13);
    QCOMPARE(steps(shown), (QList<Step>{{open, TipLine::kFading}, {QString(), TipLine::kFading}}));
    QCOMPARE(f.tips.lastTipNum(), -1);
    QCOMPARE(f.tips.lastTipText(), QString());
    QVERIFY(f.tips.tipText()->isVisibleTo(&f.window)); // emptied, not hidden
}

// With the busy flag set, ordinary tips such as 4 and 12 are not shown, and -1 does not clear.
// Status tip 16 changes over, and its text stays through those calls.
void TestTipLine::busyKeepsTheStatusText()
{
    UiFixture f;
    QSignalSpy settled(&f.tips, &TipLine::settled);
    f.busy = true;
    f.tips.ShowTip(4);
    QVERIFY(!f.tips.changingOver());
    QVERIFY(!f.tips.tipText()->isVisibleTo(&f.window)); // ordinary tips wait for the transfer
    f.tips.ShowTip(16);
    QVERIFY(settled.wait());
    QCOMPARE(f.tips.tipText()->text(), QStringLiteral("Receiving search results..."));
    f.tips.ShowTip(12);
    f.tips.ShowTip(-1);
    QVERIFY(!f.tips.changingOver());
    QCOMPARE(f.tips.tipText()->text(), QStringLiteral("Receiving search results..."));
    // Status texts queue behind each other: each is shown.
    QSignalSpy shown(&f.tips, &TipLine::displayed);
    // 17 and 34 queue behind each other. Together with 16 that makes three settled signals, and
    // 34's text is displayed last.
    f.tips.ShowTip(17);
    f.tips.ShowTip(34);
    QTRY_COMPARE(settled.count(), 3);
    QCOMPARE(shown.last().at(0).toString(), QStringLiteral("Connecting to server..."));
    QVERIFY(steps(shown).contains(Step{QStringLiteral("Search completed. Displaying results."), TipLine::kSettled}));
}

void TestTipLine::messageStrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blinks");
    // The blink boundary sits between 39 characters, which blink, and 40, which stay lit.
    QTest::newRow("39 characters blink") << QString(39, QLatin1Char('x')) << true;
    QTest::newRow("40 characters stay lit") << QString(40, QLatin1Char('x')) << false;
}

void TestTipLine::messageStrip()
{
    QFETCH(QString, text);
    QFETCH(bool, blinks);
    UiFixture f;
    QLabel *strip = f.panels.tickerMember();
    // tickHandled carries the number of the tick just handled.
    QSignalSpy ticks(&f.ticker, &MessageStrip::tickHandled);
    f.ticker.showMessage(text);
    QVERIFY(!strip->isHidden());
    QVERIFY(!f.panels.resultsFooter()->isHidden());
    QVERIFY(f.ticker.msgTimer().isActive());
    QCOMPARE(f.ticker.msgTimer().interval(), 500);

    QList<bool> hiddenAfterTick;
    // Waiting for one tick at a time ties each visibility sample to exactly one tick. 2000 ms
    // leaves ample margin over the 500 ms interval.
    while (ticks.count() < 5) {
        const int before = ticks.count();
        QVERIFY(ticks.wait(2000));
        QCOMPARE(ticks.count(), before + 1);
        hiddenAfterTick.append(strip->isHidden());
    }
    // The fourth tick reports the number 4.
    QCOMPARE(ticks.at(3).at(0).toInt(), 4);
    if (blinks)
        QCOMPARE(hiddenAfterTick.mid(0, 4), (QList<bool>{true, true, true, true}));
    else
        QCOMPARE(hiddenAfterTick.mid(0, 4), (QList<bool>{false, false, false, false}));
    // After the fourth tick the strip and its footer go, and the timer stops.
    QVERIFY(strip->isHidden());
    QVERIFY(f.panels.resultsFooter()->isHidden());
    QVERIFY(!f.ticker.msgTimer().isActive());
}

// A 50-character message is shown and three ticks pass. A new message then makes the next tick
// count 1 again, and the strip stays visible.
void TestTipLine::newMessageRestartsTheCount()
{
    UiFixture f;
    QSignalSpy ticks(&f.ticker, &MessageStrip::tickHandled);
    f.ticker.showMessage(QString(50, QLatin1Char('a')));
    QTRY_COMPARE(ticks.count(), 3);
    QCOMPARE(f.ticker.tickCount(), 3);
    f.ticker.showMessage(QString(50, QLatin1Char('b')));
    QVERIFY(ticks.wait());
    QCOMPARE(f.ticker.tickCount(), 1); // counted again from the start
    QVERIFY(!f.panels.tickerMember()->isHidden());
}

QTEST_MAIN(TestTipLine)
#include "tst_tipline.moc"
