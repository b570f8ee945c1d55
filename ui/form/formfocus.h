// The search form's focus, tip and key-hold rules: which text a field selects when the focus
// arrives, which underline is emphasised, what the gadget going to the background keeps, which
// tip each control shows, and the keys held while a type change waits out its LED sound.
#pragma once

#include "search/searchparameters.h"
#include "ui/form/formstate.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace form {

class FormLine;

class FormFocus final : public QObject
{
public:
    // window: the gadget window whose keys are held.
    FormFocus(FormState &state, QWidget *window, QObject *parent = nullptr);
    ~FormFocus() override;

    // The background mark: shown while the gadget is in the background, when the focus stays.
    void setBackgroundMark(QWidget *mark) { m_backgroundMark = mark; }
    // The underline that marks a field's or a group's focus.
    void setUnderline(QWidget *control, FormLine *line) { m_underlines.insert(control, line); }
    FormLine *underlineOf(QWidget *control) const { return m_underlines.value(control, nullptr); }

    // A field or the save dialog's name line.
    void fieldFocusIn(QWidget *field, Qt::FocusReason reason);
    void fieldFocusOut(QWidget *field, Qt::FocusReason reason);
    void fieldMouseDown(QWidget *field);
    // An option group with its number 1..5.
    void groupFocusIn(QWidget *group, int number, Qt::FocusReason reason);
    void groupFocusOut(QWidget *group, Qt::FocusReason reason);
    // Gives a field the focus without selecting what it holds.
    void focusKeepingText(QWidget *field);

    // Keys meant for the window wait from start() to release(), then go to the focused control.
    void holdKeys();
    void releaseKeys();

    // A tip's text, which is also what a screen reader gives as a control's description.
    static QString tipText(int tipNum);
    // The tip of a field: some follow the type and the organisation caption.
    static int fieldTip(SearchText text, bool city, int currentType);

private:
    bool isBackground() const;

    FormState &m_state;
    QPointer<QWidget> m_backgroundMark;
    QHash<QWidget *, FormLine *> m_underlines;
    class KeyHold;
    std::unique_ptr<KeyHold> m_keyHold;
};

} // namespace form
