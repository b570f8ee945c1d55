// The search form's focus, tip and key-hold rules.
#include "ui/form/formfocus.h"

#include "ui/form/formcontrols.h"
#include "ui/form/formtable.h"
#include "ui/tiptable.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace form {

namespace {

constexpr int kEmphasised = 3;
constexpr int kPlain = 1;

bool isWindowSwitch(Qt::FocusReason reason)
{
    // Focus events caused by the gadget window losing or regaining activation, or by a popup:
    // no control of the form gained or lost the focus within the window.
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

// While a type change waits out its LED sound, the keys meant for the window are held and then
// handed to the control that has the focus once the change is done: what the user types right
// after choosing a type belongs in that type's field, not in the panel being swept away.
class FormFocus::KeyHold final : public QObject
{
public:
    explicit KeyHold(QWidget *window)
        : m_window(window)
    { }
    ~KeyHold() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    void start()
    {
        if (m_holding)
            return;
        m_holding = true;
        qApp->installEventFilter(this);
    }

    void release()
    {
        if (!m_holding)
            return;
        m_holding = false;
        qApp->removeEventFilter(this);
        std::vector<std::unique_ptr<QEvent>> keys;
        keys.swap(m_keys);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (m_holding) {
                // A held key started another type change: the rest wait for that one.
                m_keys.insert(m_keys.begin(), std::make_move_iterator(keys.begin() + i),
                    std::make_move_iterator(keys.end()));
                return;
            }
            if (!m_window)
                return;
            QWidget *to = m_window->focusWidget();
            QCoreApplication::sendEvent(to ? to : m_window.data(), keys[i].get());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod)
            return false;
        if (!m_window || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        std::unique_ptr<QEvent> held(event->clone());
        held->setAccepted(true);
        m_keys.push_back(std::move(held));
        event->accept();
        return true;
    }

private:
    QPointer<QWidget> m_window;
    std::vector<std::unique_ptr<QEvent>> m_keys; // keys and composed text, in order
    bool m_holding = false;
};

FormFocus::FormFocus(FormState &state, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_keyHold(std::make_unique<KeyHold>(window))
{ }

FormFocus::~FormFocus() = default;

bool FormFocus::isBackground() const
{
    return m_backgroundMark && !m_backgroundMark->isHidden();
}

void FormFocus::holdKeys()
{
    m_keyHold->start();
}

void FormFocus::releaseKeys()
{
    m_keyHold->release();
}

QString FormFocus::tipText(int tipNum)
{
    static const QStringList texts = tiptable::loadTipTable();
    return texts.value(tipNum);
}

int FormFocus::fieldTip(SearchText text, bool city, int currentType)
{
    switch (text) {
    case SearchText::Org:
        return city ? 23 : fieldRow(text).tip;
    case SearchText::TickerSymbol:
        return searchTypeAt(currentType) == SearchType::Stocks ? 27 : fieldRow(text).tip;
    default:
        return fieldRow(text).tip;
    }
}

void FormFocus::fieldFocusIn(QWidget *w, Qt::FocusReason reason)
{
    const QString name = w->objectName();
    if (isWindowSwitch(reason) && m_state.fFocusName == name)
        return; // the field kept the focus while the window was away
    // A click delivers the focus before the press itself; the press rule comes first here.
    if (reason == Qt::MouseFocusReason && m_state.fFocusName != name)
        m_state.fKeepSelection = true;
    if (!m_state.fKeepSelection) {
        if (auto *f = qobject_cast<FormField *>(w))
            f->selectAll();
        else if (auto *line = qobject_cast<QLineEdit *>(w))
            line->setSelection(0, qMin<qsizetype>(100, line->text().size()));
        else if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            edit->selectAll();
    }
    m_state.fKeepSelection = false;
    m_state.fFocusName = name;
    if (FormLine *line = underlineOf(w))
        line->setBorderWidth(kEmphasised);
}

void FormFocus::fieldFocusOut(QWidget *w, Qt::FocusReason reason)
{
    if (isWindowSwitch(reason))
        return;
    if (isBackground()) {
        m_state.fKeepSelection = true;
        return;
    }
    if (FormLine *line = underlineOf(w))
        line->setBorderWidth(kPlain);
}

void FormFocus::fieldMouseDown(QWidget *w)
{
    if (m_state.fFocusName != w->objectName())
        m_state.fKeepSelection = true;
}

void FormFocus::focusKeepingText(QWidget *field)
{
    m_state.fKeepSelection = true;
    field->setFocus(Qt::OtherFocusReason);
    m_state.fKeepSelection = false;
}

void FormFocus::groupFocusIn(QWidget *group, int number, Qt::FocusReason reason)
{
    const QString name = group->objectName();
    if (isWindowSwitch(reason) && m_state.fFocusName == name)
        return;
    m_state.fFocusName = name;
    if (FormLine *line = underlineOf(group))
        line->setBorderWidth(kEmphasised);
    m_state.fFocusGroup = number;
}

void FormFocus::groupFocusOut(QWidget *group, Qt::FocusReason reason)
{
    if (isWindowSwitch(reason))
        return;
    if (!isBackground() || m_state.fBackgroundType != m_state.fCurrentType) {
        if (FormLine *line = underlineOf(group))
            line->setBorderWidth(kPlain);
        m_state.fFocusGroup = 0;
    } else if (group->isVisible()) {
        // While the gadget is in the background the group keeps the focus; it is handed back
        // once the focus change under way has finished.
        QPointer<QWidget> g(group);
        QTimer::singleShot(0, this, [g] {
            if (g && g->isVisible())
                g->setFocus(Qt::OtherFocusReason);
        });
    }
}

} // namespace form
