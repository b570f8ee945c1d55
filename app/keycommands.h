// The gadget's keys: one table from a Qt key and its modifiers to the command it stands for.
// QtCore only, so that the table can be read and tested without a window.
#pragma once

#include <QList>
#include <qnamespace.h>

enum class KeyCommand {
    SelectType, // Alt + a letter: the type whose Alt letter it is (the type table knows which)
    CopyResult, // the current result's link to the clipboard
    ToggleCheck, // the current result's check mark
    ExpandResult, // expand or collapse the current result
    Enter, // the hidden default button
    Escape, // close the saved-search panel that is up, or cancel the search
    StartSearch,
    CheckAll, // check-mark every result with a link
    OpenResult, // open the current result
    NewSearch, // the four file buttons
    SaveSearch,
    DeleteSearch,
    OpenSearch,
    NextOption, // the choice of the focused option group
    PreviousOption,
    ContextMenu, // the window's menu (Settings, Help, About, Quit), as a right-click opens it
    Exit,
};
inline constexpr int kKeyCommandCount = int(KeyCommand::Exit) + 1;

struct KeyBinding {
    static constexpr int kAnyLetter = -1; // Qt::Key_A to Qt::Key_Z

    int key; // a Qt::Key, or kAnyLetter
    Qt::KeyboardModifiers required; // each of these must be held, others may be too
    Qt::KeyboardModifiers refused; // none of these may be held
    KeyCommand command;

    constexpr bool matches(int pressed, Qt::KeyboardModifiers modifiers) const
    {
        const bool keyMatches
            = key == kAnyLetter ? pressed >= Qt::Key_A && pressed <= Qt::Key_Z : pressed == key;
        return keyMatches && (modifiers.toInt() & required.toInt()) == required.toInt()
            && (modifiers.toInt() & refused.toInt()) == 0;
    }
};

// In the order the commands are offered a key. A key may stand for more than one command (Ctrl+Alt+C
// copies the link and then starts a new search; Alt+A is no type's letter and so checks all), and
// the first command that consumes the key ends its way.
inline constexpr KeyBinding kKeyBindings[] = {
    { KeyBinding::kAnyLetter, Qt::AltModifier, {}, KeyCommand::SelectType },
    { Qt::Key_C, Qt::ControlModifier, {}, KeyCommand::CopyResult },
    { Qt::Key_Space, {}, {}, KeyCommand::ToggleCheck },
    { Qt::Key_Plus, Qt::KeypadModifier, {}, KeyCommand::ExpandResult }, // the main "+" types a plus
    // Ctrl+Enter types a line break into a field.
    { Qt::Key_Return, {}, Qt::ControlModifier, KeyCommand::Enter },
    { Qt::Key_Enter, {}, Qt::ControlModifier, KeyCommand::Enter },
    { Qt::Key_Escape, {}, {}, KeyCommand::Escape },
    { Qt::Key_F, Qt::AltModifier, {}, KeyCommand::StartSearch },
    { Qt::Key_A, Qt::AltModifier, {}, KeyCommand::CheckAll },
    { Qt::Key_L, Qt::AltModifier, {}, KeyCommand::OpenResult },
    { Qt::Key_C, Qt::AltModifier, {}, KeyCommand::NewSearch },
    { Qt::Key_S, Qt::AltModifier, {}, KeyCommand::SaveSearch },
    { Qt::Key_D, Qt::AltModifier, {}, KeyCommand::DeleteSearch },
    { Qt::Key_O, Qt::AltModifier, {}, KeyCommand::OpenSearch },
    { Qt::Key_Down, {}, {}, KeyCommand::NextOption },
    { Qt::Key_Up, {}, {}, KeyCommand::PreviousOption },
    { Qt::Key_F10, Qt::ShiftModifier, {}, KeyCommand::ContextMenu },
    { Qt::Key_Menu, {}, {}, KeyCommand::ContextMenu },
    { Qt::Key_F4, Qt::AltModifier, {}, KeyCommand::Exit },
};

// The commands a key press stands for, in the order they are offered it.
inline QList<KeyCommand> keyCommands(int key, Qt::KeyboardModifiers modifiers)
{
    QList<KeyCommand> commands;
    for (const KeyBinding &binding : kKeyBindings) {
        if (binding.matches(key, modifiers))
            commands.append(binding.command);
    }
    return commands;
}
