// Routes every key press of the window to the commands it stands for, in the key table's order.
#pragma once

#include "app/keycommands.h"

#include <array>
#include <functional>

class KeyDispatcher final
{
public:
    // Runs a command; returns true when it consumed the key. key: the Qt key pressed (the type
    // command reads its letter).
    using Handler = std::function<bool(Qt::Key key)>;

    void setHandler(KeyCommand command, Handler handler) { m_handlers[int(command)] = std::move(handler); }

    // True when the key was consumed (and must not reach the focused control). Every press counts:
    // the window sees each key once, whichever control has the focus, so there is no second copy
    // of a key to skip.
    bool dispatchKeyDown(Qt::Key key, Qt::KeyboardModifiers modifiers);

private:
    std::array<Handler, kKeyCommandCount> m_handlers;
};
