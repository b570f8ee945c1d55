// Key dispatch: handler order, the grid's every-second-key rule, Alt+F4 and the key codes.
#include "app/keydispatcher.h"

#include <QKeyEvent>
#include <QTest>

class TestKeyDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void handlersInOrder();
    void alternationWhileGridClicked();
    void altF4Exits();
    void keyCodes_data();
    void keyCodes();
};

void TestKeyDispatcher::handlersInOrder()
{
    bool gridClicked = false;
    KeyDispatcher keys(gridClicked);
    QStringList calls;
    auto handler = [&calls](const char *name, int consumeCode) {
        return [&calls, name, consumeCode](int code, int) {
            calls << QString::fromLatin1(name);
            return code == consumeCode;
        };
    };
    keys.setHandler(KeyDispatcher::OptionArrowKey, handler("arrow", -1));
    keys.setHandler(KeyDispatcher::TypeHotKey, handler("type", 87));
    keys.setHandler(KeyDispatcher::ResultsKey, handler("results", 32));
    keys.setHandler(KeyDispatcher::SearchKey, handler("search", 27));
    keys.setHandler(KeyDispatcher::CommandKey, handler("command", 67));

    QVERIFY(!keys.dispatchKeyDown(40, 0));
    QCOMPARE(calls, (QStringList{"type", "results", "search", "command", "arrow"}));
    calls.clear();
    QVERIFY(keys.dispatchKeyDown(27, 0));
    QCOMPARE(calls, (QStringList{"type", "results", "search"})); // the first taker ends it
    calls.clear();
    QVERIFY(keys.dispatchKeyDown(87, KeyDispatcher::kAlt));
    QCOMPARE(calls, (QStringList{"type"}));
}

void TestKeyDispatcher::alternationWhileGridClicked()
{
    bool gridClicked = false;
    KeyDispatcher keys(gridClicked);
    int seen = 0;
    keys.setHandler(KeyDispatcher::ResultsKey, [&seen](int, int) {
        ++seen;
        return false;
    });
    for (int i = 0; i < 4; ++i)
        keys.dispatchKeyDown(32, 0);
    QCOMPARE(seen, 4); // every key while the grid was not clicked

    gridClicked = true;
    seen = 0;
    for (int i = 0; i < 6; ++i)
        keys.dispatchKeyDown(32, 0);
    QCOMPARE(seen, 3); // every second key

    // The toggle carries over: the last key was handled, so the next one is skipped.
    seen = 0;
    keys.dispatchKeyDown(32, 0);
    QCOMPARE(seen, 0);
    gridClicked = false;
    keys.dispatchKeyDown(32, 0);
    keys.dispatchKeyDown(32, 0);
    QCOMPARE(seen, 2);
}

void TestKeyDispatcher::altF4Exits()
{
    bool gridClicked = false;
    KeyDispatcher keys(gridClicked);
    int exits = 0;
    keys.setExitAction([&exits] { ++exits; });
    keys.dispatchKeyDown(115, 0);
    keys.dispatchKeyDown(115, KeyDispatcher::kCtrl);
    QCOMPARE(exits, 0);
    QVERIFY(keys.dispatchKeyDown(115, KeyDispatcher::kAlt | KeyDispatcher::kShift));
    QCOMPARE(exits, 1);
}

void TestKeyDispatcher::keyCodes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    QTest::newRow("letter") << int(Qt::Key_W) << int(Qt::AltModifier) << 87;
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::AltModifier) << 115;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << 27;
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << 13;
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << 32;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 40;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 38;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 107;
    QTest::newRow("main plus is not the keypad's") << int(Qt::Key_Plus) << 0 << 187;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << 67;
}

void TestKeyDispatcher::keyCodes()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, code);
    QCOMPARE(keycodes::virtualKeyCode(key, Qt::KeyboardModifiers(modifiers)), code);
    QCOMPARE(keycodes::shiftState(Qt::AltModifier | Qt::ShiftModifier), KeyDispatcher::kAlt | KeyDispatcher::kShift);
}

QTEST_MAIN(TestKeyDispatcher)
#include "tst_keydispatcher.moc"
