// Screen-reader and keyboard access for the skin's own controls: the image areas, lit type
// buttons, option captions and status lines are plain widgets, so they say what they are here.
#pragma once

#include <QAccessible>
#include <QString>

class QPainter;
class QRect;
class QWidget;

namespace accessibility {

// Gives a custom-painted control its role for screen readers. Buttons and radio buttons get a
// press action that acts as a click on the control does, busy rules and all.
void setRole(QWidget *control, QAccessible::Role role);
// Name and description in one go; the name is what a screen reader reads first.
void describe(QWidget *control, const QString &name, const QString &description);
// The checked state of a radio button or check mark made with setRole; a change is announced.
void setChecked(QWidget *control, bool checked);
bool isChecked(const QWidget *control);
// A button that shows its dimmed look refuses its action: a screen reader says it is unavailable.
void setAvailable(QWidget *control, bool available);
// A status line's text changed: a screen reader hears the new text (its name).
void announceText(QWidget *control);

// A left click in the middle of the control, as the pointer would give it: the press action and
// the keyboard's Space run the same rules as the mouse.
void clickCentre(QWidget *control);

// Chains every control of window that Tab reaches in reading order: rows from top to bottom,
// each row from left to right, a panel's controls together where the panel lies. Run once the
// controls have their places.
void orderTabChain(QWidget *window);

// The keyboard focus mark of the skin: a thin dotted green frame just inside rect.
void drawFocusMark(QPainter &painter, const QRect &rect);

} // namespace accessibility
