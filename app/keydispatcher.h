// Routes every key press of the window through the handlers of the parts, in a fixed order.
#pragma once

#include <QtGlobal>
#include <qnamespace.h>

#include <array>
#include <functional>

class QKeyEvent;

class KeyDispatcher final
{
public:
    // Shift state bits as the handlers receive them.
    static constexpr int kShift = 1;
    static constexpr int kCtrl = 2;
    static constexpr int kAlt = 4;
    static constexpr int kKeyF4 = 115;

    // The handlers, in the order they are offered a key.
    enum Slot { TypeHotKey, ResultsKey, SearchKey, CommandKey, OptionArrowKey, SlotCount };
    // Returns true when it consumed the key.
    using Handler = std::function<bool(int keyCode, int shift)>;

    // gridClicked: the results grid was clicked and still has the focus.
    explicit KeyDispatcher(const bool &gridClicked) : m_gridClicked(gridClicked) {}

    void setHandler(Slot slot, Handler handler) { m_handlers[slot] = std::move(handler); }
    void setExitAction(std::function<void()> exit) { m_exit = std::move(exit); }

    // True when the key was consumed (and must not reach the focused control).
    bool dispatchKeyDown(int keyCode, int shift);

private:
    const bool &m_gridClicked;
    bool m_toggle = false;
    std::array<Handler, SlotCount> m_handlers;
    std::function<void()> m_exit;
};

namespace keycodes {
// The virtual key code of a Qt key press (letters and digits as their upper-case character,
// F1 = 112, arrows 37..40, numeric-keypad "+" = 107 and so on); 0 when it has none.
int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);
int shiftState(Qt::KeyboardModifiers modifiers);
int virtualKeyCode(const QKeyEvent &event);
} // namespace keycodes
