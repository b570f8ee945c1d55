// The search form: choosing a type, preparing its fields, and the form's pointer and key events.
#include "ui/form/searchform.h"

#include "platform/sound.h"
#include "search/searchtype.h"
#include "ui/accessibility.h"
#include "ui/form/formcontrols.h"
#include "ui/form/formfocus.h"
#include "ui/form/formtable.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>

// Category for the form's warnings, such as an ignored type selection in selectSearchType.
Q_LOGGING_CATEGORY(lcForm, "trawlix.ui.form")

using form::FormField;
using form::FormLine;
using form::TypeButton;

namespace {

// The field panel of a stored type index; 0 for none, as the load-time preparation expects.
int panelOf(int index)
{
    // A stored index outside the type table, such as -1 before the first selection, has no type,
    // so it maps to panel 0.
    const std::optional<SearchType> type = searchTypeAt(index);
    return type ? searchTypeRow(*type).panel : 0;
}

QString tipText(int tipNum)
{
    // The tip texts are loaded once into a static list in FormFocus; an unknown number gives an
    // empty string.
    return form::FormFocus::tipText(tipNum);
}

} // namespace

// A twips-per-pixel value of zero or less falls back to 15. FormFocus gets the gadget's top-level
// window, so keys anywhere in that window can be held during a type change.
SearchForm::SearchForm(QWidget *gadget, FormState &state, BusyCheck busy, platform::GadgetSounds *sounds,
    int twipsPerPixel, QObject *parent)
    : QObject(parent)
    , m_gadget(gadget)
    , m_state(state)
    , m_busy(std::move(busy))
    , m_sounds(sounds)
    , m_twipsPerPixel(twipsPerPixel > 0 ? twipsPerPixel : 15)
    , m_focus(new form::FormFocus(state, gadget->window(), this))
{
    m_ledPause.setSingleShot(true);
    m_ledPause.setInterval(100);
    // After the 100 ms LED pause, the type change is finished with the old type saved when the
    // pause began.
    connect(&m_ledPause, &QTimer::timeout, this, [this] { finishSelection(m_pendingOldType); });

    // The buttons and panels must exist before the selector marks and dependent fields below are
    // touched.
    buildTypeButtons();
    buildPanels();

    // Marks and dependent fields as the state says, until the window prepares the fields.
    moveSelector(m_options[1][qBound(0, groupChoice(1), 2)]);
    moveSelector(m_options[4][qBound(0, groupChoice(4), 1)], 3);
    sharewareTypeHandler(qBound(0, groupChoice(5), 1));
    moveSelector(m_options[2][qBound(0, groupChoice(2), 5)]);
    moveSelector(m_options[3][qBound(0, groupChoice(3), 1)]);
    // Address kind choice 1 is the postal option. It shows the state field and renames the
    // organisation caption to "city", which fieldTip later reads to pick the city tip.
    const bool postal = groupChoice(3) == 1;
    caption(SearchText::State)->setVisible(postal);
    line(SearchText::State)->setVisible(postal);
    field(SearchText::State)->setVisible(postal);
    caption(SearchText::Org)->setText(postal ? QStringLiteral("city") : QStringLiteral("organization"));
    caption(SearchText::Org)->adjustSize();
    layoutPeoplePanel();
    // fCurrentType stays -1 until the first selection, so no button is lit before then.
    if (m_state.fCurrentType >= 0)
        lightButton(m_state.fCurrentType, true);
}

SearchForm::~SearchForm() = default;

// ---- type selection --------------------------------------------------------------------------

QWidget *SearchForm::panel(int index) const
{
    // Returns nullptr for an index with no panel, which finishSelection checks before using the
    // result.
    if (index < 0 || index >= int(m_panels.size()))
        return nullptr;
    return m_panels[index];
}

TypeButton *SearchForm::typeButton(int index) const
{
    if (index < 0 || index >= int(m_buttons.size()))
        return nullptr;
    return m_buttons[index];
}

void SearchForm::lightButton(int index, bool lit)
{
    TypeButton *b = typeButton(index);
    if (!b)
        return;
    // A null pixmap is what TypeButton treats as unlit, so the skin underneath shows instead of
    // the LED.
    b->setPicture(lit ? m_leds[index] : QPixmap());
    b->update();
}

void SearchForm::selectSearchType(int newType)
{
    // Any type change still waiting out its LED pause is finished first, so oldType is read from a
    // settled state.
    flushPendingSelection();
    const int oldType = m_state.fCurrentType;

    // The first selection ignores newType and always starts on web. Its panel 0 is placed at the
    // anchor.
    if (m_state.fCurrentType < 0) {
        // The first selection always starts on web; the caller prepares the fields.
        m_state.fCurrentType = searchTypeIndex(SearchType::Web);
        lightButton(m_state.fCurrentType, true);
        m_panels[0]->move(px(form::kAnchorLeft), px(form::kAnchorTop));
        emit panelVisibilityRequested(m_panels[0], true);
        emit searchTypeSelected(m_state.fCurrentType);
        return;
    }
    // Only types with a button and a panel can be made current (reference has neither).
    if (const std::optional<SearchType> type = searchTypeAt(newType); !type || !hasTypeButton(*type)) {
        qCWarning(lcForm) << "ignoring selection of type" << newType;
        return;
    }

    // Reselecting the current type skips the sound and pause. finishSelection then only releases
    // keys.
    if (newType != m_state.fCurrentType) {
        if (isShown(m_results))
            emit silentNewRequested();
        lightButton(m_state.fCurrentType, false);
        m_state.fCurrentType = newType;
        lightButton(newType, true);
        // With no sound object, or when the sound does not play, the change finishes at once
        // below.
        if (m_sounds && m_sounds->playGadgetSound(QString::fromLatin1(platform::sounds::SearchLEDs))) {
            // The LED sound gets its 100 ms before the panel moves; the event loop runs on, and
            // the keys typed meanwhile wait for the new type's field.
            m_pendingOldType = oldType;
            // Keys are held before the pause starts. finishSelection releases them into the new
            // type's field.
            m_focus->holdKeys();
            m_ledPause.start();
            return;
        }
    }
    finishSelection(oldType);
}

void SearchForm::flushPendingSelection()
{
    // Stops a running LED pause and finishes its change now. It does nothing when no change is
    // pending.
    if (!m_ledPause.isActive())
        return;
    m_ledPause.stop();
    finishSelection(m_pendingOldType);
}

void SearchForm::finishSelection(int oldType)
{
    const int current = m_state.fCurrentType;
    const int oldPanel = panelOf(oldType);
    const int newPanel = panelOf(current);
    // If the panel changes, the old one is swept and hidden and the new one is shown at the
    // anchor. Within one panel, only a sweep and a re-preparation happen. For example, web to news
    // stays on panel 0, but the word field narrows and the look-in group appears.
    if (oldPanel != newPanel) {
        QWidget *from = panel(oldPanel);
        QWidget *to = panel(newPanel);
        if (from) {
            emit panelSweepRequested(from);
            emit panelVisibilityRequested(from, false);
        }
        if (to) {
            to->move(px(form::kAnchorLeft), px(form::kAnchorTop));
            emit panelVisibilityRequested(to, true);
        }
        prepareFieldsForType(current);
        if (to)
            to->update();
    } else if (oldType != current) {
        emit panelSweepRequested(panel(oldPanel));
        prepareFieldsForType(current);
    }
    if (oldType != current)
        emit searchTypeSelected(current);
    // Called on every path. It has no effect when no keys were held.
    m_focus->releaseKeys();
}

void SearchForm::setFocusIfVisible(QWidget *w)
{
    if (w && w->isVisible())
        w->setFocus(Qt::OtherFocusReason);
}

void SearchForm::prepareFieldsForType(int index)
{
    // From finishSelection the timer has already fired or been stopped, so this returns at once.
    flushPendingSelection();
    const std::optional<SearchType> type = searchTypeAt(index);
    switch (panelOf(index)) {
    // On panel 0 the word field clears and matching resets to its first option. News shows the
    // look-in group, so the field is 3825 twips wide with its underline ending at 3885. Other
    // types use 5130 and 5175.
    case 0: {
        FormField *word = field(SearchText::Word);
        word->clear();
        moveSelector(m_options[1][0]);
        setGroupChoice(1, 0);
        setFocusIfVisible(word);
        const bool news = type == SearchType::News;
        m_groups[4]->setVisible(news);
        word->resize(px(news ? 3825 : 5130), word->height());
        line(SearchText::Word)->setLine(line(SearchText::Word)->x1(), px(news ? 3885 : 5175), px(285));
        if (news) {
            moveSelector(m_options[4][0], 3);
            setGroupChoice(4, 0);
        }
        break;
    }
    // On panel 1 the description clears, the software range resets to its first choice and
    // platform resets to its first option.
    case 1:
        field(SearchText::Description)->clear();
        sharewareTypeHandler(0);
        moveSelector(m_options[2][0]);
        setGroupChoice(2, 0);
        setFocusIfVisible(field(SearchText::Description));
        break;
    case 2:
        for (FormField *f : { field(SearchText::FirstName), field(SearchText::LastName),
                 field(SearchText::Org), field(SearchText::State) })
            f->clear();
        setFocusIfVisible(field(SearchText::FirstName));
        break;
    // Types other than these four keep whatever caption the previous type left.
    case 5:
        if (type == SearchType::Product)
            caption(SearchText::TickerSymbol)->setText(QStringLiteral("product"));
        else if (type == SearchType::Stocks)
            caption(SearchText::TickerSymbol)->setText(QStringLiteral("stock ticker or company name"));
        else if (type == SearchType::Kids || type == SearchType::Headlines)
            caption(SearchText::TickerSymbol)->setText(QStringLiteral("search for"));
        caption(SearchText::TickerSymbol)->adjustSize();
        field(SearchText::TickerSymbol)->clear();
        setFocusIfVisible(field(SearchText::TickerSymbol));
        break;
    default:
        break;
    }
    // Accessible descriptions are refreshed because some field tips depend on the new type and on
    // the organisation caption.
    clearFindName();
    describeFields();
}

bool SearchForm::takeTypedKey(QKeyEvent *event)
{
    // The first field the current type's panel was made with.
    FormField *first = nullptr;
    // The first non-group entry of kFormOrder on the current panel is the target. On the people
    // panel that is the first name, which comes before the last name in kFormOrder.
    for (const form::FormItem &item : form::kFormOrder) {
        const form::FieldRow &row = form::kFieldRows[std::size_t(item.index)];
        if (!item.group && row.panel == panelOf(m_state.fCurrentType)) {
            first = field(row.text);
            break;
        }
    }
    // Returning false leaves the key to the caller when no such field is shown.
    if (!first || !first->isVisible())
        return false;
    // The words already there stay: the key adds to them instead of replacing a selection.
    m_focus->focusKeepingText(first);
    // The key is appended at the end. A clone is sent, so the caller's event is left untouched.
    first->moveCursor(QTextCursor::End);
    const std::unique_ptr<QEvent> key(event->clone());
    QCoreApplication::sendEvent(first, key.get());
    return true;
}

void SearchForm::describeFields()
{
    for (FormField *f : m_fields)
        f->setAccessibleDescription(tipText(fieldTip(f)));
}

// ---- focus, mouse and keys -------------------------------------------------------------------

void SearchForm::attachFindName(QWidget *findName)
{
    // Any earlier find-name widget loses its role first, so its stale pointer is never looked up.
    // Mouse tracking lets moves without a button pressed bring up tip 3.
    if (!findName)
        return;
    if (m_findName)
        m_roles.remove(m_findName.data());
    m_findName = findName;
    findName->setMouseTracking(true);
    findName->installEventFilter(this);
    m_roles.insert(findName, { Kind::FindName, 0, 0, findName });
}

void SearchForm::clearFindName()
{
    // Only a QLineEdit is cleared. Any other widget, or none, is left alone.
    if (auto *findName = qobject_cast<QLineEdit *>(m_findName.data()))
        findName->clear();
}

void SearchForm::setBackgroundMark(QWidget *mark)
{
    m_focus->setBackgroundMark(mark);
}

bool SearchForm::isShown(const QPointer<QWidget> &w)
{
    return w && !w->isHidden();
}

int SearchForm::fieldTip(const QWidget *field) const
{
    // Linear search of the form's fields. An organisation caption reading "city" selects the city
    // tip, and any widget that is not a form field gives -1.
    for (int i = 0; i < kSearchTextCount; ++i) {
        if (m_fields[i] == field)
            return form::FormFocus::fieldTip(SearchText(i),
                caption(SearchText::Org)->text() == QLatin1String("city"), m_state.fCurrentType);
    }
    return -1;
}

int SearchForm::tipFor(QObject *watched) const
{
    // An object without a role counts as a panel and has no tip.
    const Role r = m_roles.value(watched, { Kind::Panel });
    switch (r.kind) {
    case Kind::Option:
        // For option and group roles, a holds the group number 1..5. The optional is dereferenced
        // directly.
        return form::groupRow(*form::groupOption(r.a)).tip;
    case Kind::Group: {
        const form::GroupRow &row = form::groupRow(*form::groupOption(r.a));
        // Matching and platform have boxTip false, so their box shows no tip, though their options
        // do.
        return row.boxTip ? row.tip : -1;
    }
    case Kind::Field:
    case Kind::FieldView:
        return fieldTip(r.target);
    case Kind::Caption:
        return r.a;
    case Kind::FindName:
        return 3;
    case Kind::TypeButton:
    case Kind::Panel:
        return -1;
    }
    return -1;
}

// The platforms act on mouse-down, the other options on click.
void SearchForm::optionPressed(int group, int index)
{
    // A platform option acts on the press itself; options of any other group wait for a full
    // click.
    if (form::groupOption(group) == SearchOption::Platform)
        chooseOption(SearchOption::Platform, index);
}

void SearchForm::optionClicked(int group, int index)
{
    if (const std::optional<SearchOption> option = form::groupOption(group);
        option && option != SearchOption::Platform)
        chooseOption(*option, index);
}

bool SearchForm::eventFilter(QObject *watched, QEvent *event)
{
    // Objects the form did not register pass straight through.
    const auto it = m_roles.constFind(watched);
    if (it == m_roles.constEnd())
        return QObject::eventFilter(watched, event);
    const Role r = *it;

    switch (event->type()) {
    case QEvent::MouseMove: {
        if (r.kind == Kind::TypeButton) {
            typeButtonMouseMove(r.a);
            return true;
        }
        const int tip = tipFor(watched);
        if (tip >= 0)
            emit tipRequested(tip);
        // Fields still need the move for selecting with the mouse; elsewhere it stops here.
        return !(r.kind == Kind::Field || r.kind == Kind::FieldView || r.kind == Kind::FindName);
    }
    case QEvent::MouseButtonPress: {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        if (r.kind == Kind::TypeButton) {
            typeButtonMouseDown(r.a);
            return true;
        }
        if (r.kind == Kind::Option) {
            // The pressed option is remembered so the release only counts as a click on that same
            // option.
            m_pressedOption = watched;
            optionPressed(r.a, r.b);
            return true;
        }
        if (r.kind == Kind::FieldView || r.kind == Kind::Field || r.kind == Kind::FindName)
            m_focus->fieldMouseDown(r.target);
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (r.kind != Kind::Option || me->button() != Qt::LeftButton)
            break;
        // Like a button, a click needs the release to land inside the option that took the press.
        // Option releases are consumed either way.
        const bool inside = static_cast<QWidget *>(watched)->rect().contains(me->position().toPoint());
        const bool wasPressed = m_pressedOption == watched;
        m_pressedOption = nullptr;
        if (wasPressed && inside)
            optionClicked(r.a, r.b);
        return true;
    }
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (r.kind == Kind::Field || r.kind == Kind::FindName)
            m_focus->fieldFocusIn(r.target, reason);
        else if (r.kind == Kind::Group)
            m_focus->groupFocusIn(static_cast<QWidget *>(watched), r.a, reason);
        else if (r.kind == Kind::TypeButton)
            m_state.fFocusName = watched->objectName(); // the results keys leave the grid alone
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (r.kind == Kind::Field)
            m_focus->fieldFocusOut(r.target, reason);
        else if (r.kind == Kind::Group)
            m_focus->groupFocusOut(static_cast<QWidget *>(watched), reason);
        break;
    }
    case QEvent::KeyPress: {
        const auto *ke = static_cast<QKeyEvent *>(event);
        // Typing without Alt in a field closes the transient panels. Alt keys are left to the
        // window for choosing types.
        if (r.kind == Kind::Field && !(ke->modifiers() & Qt::AltModifier))
            emit transientPanelsCancelRequested();
        break;
    }
    default:
        break;
    }
    // Every other case falls through unconsumed, so the watched object still handles the event.
    return QObject::eventFilter(watched, event);
}
