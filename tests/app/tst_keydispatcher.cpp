// Key dispatch: the key table, the order commands are offered a key, Alt+F4, and every key counting.
#include "app/keydispatcher.h"

#include <QTest>

namespace {

// Looks up the name by the enumerator's integer value, so each name below must sit at the same
// position as its enumerator in KeyCommand, or every comparison in this file reports the wrong
// command.
QString commandName(KeyCommand command)
{
    static const char *const names[kKeyCommandCount] = { "SelectType", "CopyResult", "ToggleCheck",
        "ExpandResult", "Enter", "Escape", "StartSearch", "CheckAll", "OpenResult", "NewSearch", "SaveSearch",
        "DeleteSearch", "OpenSearch", "NextOption", "PreviousOption", "ContextMenu", "Exit" };
    return QString::fromLatin1(names[int(command)]);
}

// Keeps the order keyCommands returns, so a row checks both which commands a key maps to and the
// order they are offered in; a key with no command gives an empty list, which equals the row's
// QStringList {}.
QStringList commandNames(const QList<KeyCommand> &commands)
{
    QStringList names;
    for (KeyCommand command : commands)
        names << commandName(command);
    return names;
}

} // namespace

class TestKeyDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void keyTable_data();
    void keyTable();
    void commandsInTableOrder();
    void everyKeyCounts();
    void altF4Exits();
};

// Each row holds a key, its modifier bits and the command names expected, in offer order.
void TestKeyDispatcher::keyTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("commands");
    // QTest checks each streamed value against the column's type, so modifiers are kept as plain
    // int and combined with | as ints; keyTable turns them back into flags.
    const int alt = Qt::AltModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int keypad = Qt::KeypadModifier;

    QTest::newRow("Alt+letter is offered to the types")
        << int(Qt::Key_W) << alt << QStringList { "SelectType" };
    // An extra Shift does not stop an Alt+letter from being a type key.
    QTest::newRow("Alt+Shift+P still counts")
        << int(Qt::Key_P) << (alt | shift) << QStringList { "SelectType" };
    QTest::newRow("a letter alone is typed") << int(Qt::Key_P) << 0 << QStringList {};
    QTest::newRow("Ctrl+P is no type key") << int(Qt::Key_P) << ctrl << QStringList {};
    // Only letters are offered to the types: Alt with a digit, or the Alt key alone, gives no
    // command.
    QTest::newRow("Alt+digit is no type key") << int(Qt::Key_1) << alt << QStringList {};
    QTest::newRow("the Alt key itself") << int(Qt::Key_Alt) << alt << QStringList {};
    // SelectType always comes first, so a type letter wins; a command also bound to the same
    // Alt+letter is offered only after it.
    QTest::newRow("Alt+A: no type has A, so check all")
        << int(Qt::Key_A) << alt << QStringList { "SelectType", "CheckAll" };
    QTest::newRow("Alt+L") << int(Qt::Key_L) << alt << QStringList { "SelectType", "OpenResult" };
    QTest::newRow("Alt+F") << int(Qt::Key_F) << alt << QStringList { "SelectType", "StartSearch" };
    QTest::newRow("Alt+C") << int(Qt::Key_C) << alt << QStringList { "SelectType", "NewSearch" };
    QTest::newRow("Alt+S") << int(Qt::Key_S) << alt << QStringList { "SelectType", "SaveSearch" };
    QTest::newRow("Alt+D") << int(Qt::Key_D) << alt << QStringList { "SelectType", "DeleteSearch" };
    QTest::newRow("Alt+O") << int(Qt::Key_O) << alt << QStringList { "SelectType", "OpenSearch" };
    QTest::newRow("S alone is typed") << int(Qt::Key_S) << 0 << QStringList {};
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << QStringList { "CopyResult" };
    QTest::newRow("plain C copies nothing") << int(Qt::Key_C) << 0 << QStringList {};
    // One press can map to three commands: Alt+C makes it a type key and NewSearch, Ctrl+C makes
    // it CopyResult, and CopyResult sits between the two.
    QTest::newRow("Ctrl+Alt+C copies, then starts anew")
        << int(Qt::Key_C) << (ctrl | alt) << QStringList { "SelectType", "CopyResult", "NewSearch" };
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << QStringList { "ToggleCheck" };
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << shift << QStringList { "ToggleCheck" };
    // The keypad modifier is what tells the keypad plus from the main one; without it the key maps
    // to nothing.
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << keypad << QStringList { "ExpandResult" };
    QTest::newRow("main plus is not the keypad's") << int(Qt::Key_Plus) << 0 << QStringList {};
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << QStringList { "Enter" };
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << QStringList { "Enter" };
    // Alt leaves Return as Enter, but Ctrl takes it away so the focused control gets it.
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << alt << QStringList { "Enter" };
    QTest::newRow("Ctrl+Return is a line break") << int(Qt::Key_Return) << ctrl << QStringList {};
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << QStringList { "Escape" };
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << QStringList { "NextOption" };
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << QStringList { "PreviousOption" };
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << alt << QStringList { "NextOption" };
    QTest::newRow("Left moves no choice") << int(Qt::Key_Left) << 0 << QStringList {};
    // F4 maps to Exit only with Alt; neither F4 alone nor Ctrl+F4 exits.
    QTest::newRow("Alt+F4") << int(Qt::Key_F4) << alt << QStringList { "Exit" };
    QTest::newRow("F4 alone") << int(Qt::Key_F4) << 0 << QStringList {};
    // Shift+F10 and the Menu key reach the same command; F10 alone does not.
    QTest::newRow("Shift+F10 opens the menu") << int(Qt::Key_F10) << shift << QStringList { "ContextMenu" };
    QTest::newRow("the Menu key opens the menu") << int(Qt::Key_Menu) << 0 << QStringList { "ContextMenu" };
    QTest::newRow("F10 alone") << int(Qt::Key_F10) << 0 << QStringList {};
    QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << ctrl << QStringList {};
}

void TestKeyDispatcher::keyTable()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, commands);
    // Tests the key table itself, through keyCommands, with no dispatcher and no handlers.
    QCOMPARE(commandNames(keyCommands(key, Qt::KeyboardModifiers(modifiers))), commands);
}

void TestKeyDispatcher::commandsInTableOrder()
{
    KeyDispatcher keys;
    QStringList calls;
    // Builds a handler that records its command's name and returns the chosen consume flag; calls
    // is captured by reference, so it must outlive keys, which it does as both are locals of this
    // test.
    auto handler = [&calls](KeyCommand command, bool consume) {
        return [&calls, command, consume](Qt::Key) {
            calls << commandName(command);
            return consume;
        };
    };
    // Handlers are registered out of table order, so the recorded order can only come from the
    // dispatcher's table.
    keys.setHandler(KeyCommand::NewSearch, handler(KeyCommand::NewSearch, true));
    keys.setHandler(KeyCommand::CopyResult, handler(KeyCommand::CopyResult, false));
    keys.setHandler(KeyCommand::SelectType, handler(KeyCommand::SelectType, false));
    keys.setHandler(KeyCommand::Exit, handler(KeyCommand::Exit, true));

    // Ctrl+Alt+C: SelectType and CopyResult return false, so the key goes on to NewSearch, which
    // returns true and makes dispatchKeyDown return true.
    QVERIFY(keys.dispatchKeyDown(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier));
    QCOMPARE(calls, (QStringList { "SelectType", "CopyResult", "NewSearch" }));

    // A command nobody carries out leaves the key to the focused control.
    calls.clear();
    // Escape maps to a command with no handler here, so nothing runs and false is returned.
    QVERIFY(!keys.dispatchKeyDown(Qt::Key_Escape, Qt::NoModifier));
    QVERIFY(calls.isEmpty());

    // The first command that consumes the key ends its way.
    keys.setHandler(KeyCommand::SelectType, handler(KeyCommand::SelectType, true));
    // Alt+C now stops at SelectType, which consumes it, so NewSearch is never called.
    QVERIFY(keys.dispatchKeyDown(Qt::Key_C, Qt::AltModifier));
    QCOMPARE(calls, (QStringList { "SelectType" }));

    // The type command reads the letter.
    Qt::Key seen = Qt::Key_unknown;
    keys.setHandler(KeyCommand::SelectType, [&seen](Qt::Key key) {
        seen = key;
        return true;
    });
    // The handler gets the pressed key itself, so one SelectType handler can serve every letter.
    QVERIFY(keys.dispatchKeyDown(Qt::Key_P, Qt::AltModifier));
    QCOMPARE(seen, Qt::Key_P);
}

// The window sees each press once, whichever control has the focus (the results grid included):
// every press is offered, none skipped.
void TestKeyDispatcher::everyKeyCounts()
{
    // Six presses of the same key give six calls: repeats are neither merged nor dropped.
    KeyDispatcher keys;
    int seen = 0;
    keys.setHandler(KeyCommand::ToggleCheck, [&seen](Qt::Key) {
        ++seen;
        return true;
    });
    for (int i = 0; i < 6; ++i)
        QVERIFY(keys.dispatchKeyDown(Qt::Key_Space, Qt::NoModifier));
    QCOMPARE(seen, 6);
}

void TestKeyDispatcher::altF4Exits()
{
    KeyDispatcher keys;
    int exits = 0;
    keys.setHandler(KeyCommand::Exit, [&exits](Qt::Key) {
        ++exits;
        return true;
    });
    // F4 without Alt is not consumed, and the Exit handler is not called.
    QVERIFY(!keys.dispatchKeyDown(Qt::Key_F4, Qt::NoModifier));
    QVERIFY(!keys.dispatchKeyDown(Qt::Key_F4, Qt::ControlModifier));
    QCOMPARE(exits, 0);
    // Shift alongside Alt still exits, as with the type keys.
    QVERIFY(keys.dispatchKeyDown(Qt::Key_F4, Qt::AltModifier | Qt::ShiftModifier));
    QCOMPARE(exits, 1);
}

QTEST_MAIN(TestKeyDispatcher)
#include "tst_keydispatcher.moc"
