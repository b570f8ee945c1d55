// Key dispatch: each command a key stands for is offered it until one consumes it.
#include "app/keydispatcher.h"

bool KeyDispatcher::dispatchKeyDown(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    for (const KeyBinding &binding : kKeyBindings) {
        if (!binding.matches(key, modifiers))
            continue;
        const Handler &handler = m_handlers[int(binding.command)];
        if (handler && handler(key))
            return true;
    }
    return false;
}
