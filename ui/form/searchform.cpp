// The search form: type buttons, field panels, option groups, focus, keys and tips.
#include "ui/form/searchform.h"

#include "platform/sound.h"
#include "search/restoredsearch.h"
#include "search/searchtype.h"
#include "search/transferstate.h"
#include "ui/accessibility.h"
#include "ui/artwork.h"
#include "ui/form/formart.h"
#include "ui/form/formcontrols.h"
#include "ui/tiptable.h"
#include "ui/twips.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <vector>

Q_LOGGING_CATEGORY(lcForm, "trawlix.ui.form")

using form::FormField;
using form::FormLine;
using form::TypeButton;

namespace {

constexpr int kAnchorLeft = 660;
constexpr int kAnchorTop = 1215;
constexpr int kParkedLeft = 9000; // beyond the window's right edge
constexpr int kPanelWidth = 6660;
constexpr int kPanelHeight = 1185;
constexpr int kSelectorWidth = 90;
constexpr int kSelectorHeight = 165;
constexpr int kEmphasised = 3;
constexpr int kPlain = 1;

// Option rows of a group, as absolute tops inside the panel (the platform group has its own).
constexpr int kOptionTops[3] = { 330, 585, 855 };
constexpr int kOptionLeft = 165;

const QColor kGreen(0, 255, 0);

// A multi-line text box hands its text over with CR LF line ends, which the request rules count
// as two characters; the editor itself keeps plain LF.
QString toBoxText(const QString &editorText)
{
    QString t = editorText;
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

QString fromBoxText(const QString &boxText)
{
    QString t = boxText;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// The field panel of a stored type index; 0 for none, as the load-time preparation expects.
int panelOf(int index)
{
    const std::optional<SearchType> type = searchTypeAt(index);
    return type ? searchTypeRow(*type).panel : 0;
}

// The tip of a control is also what a screen reader gives as its description.
QString tipText(int tipNum)
{
    static const QStringList texts = tiptable::loadTipTable();
    return texts.value(tipNum);
}

// Tips over the options and boxes of each option group, by group number.
constexpr int kOptionTips[6] = { -1, 0, 24, 28, 53, 54 };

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
class SearchForm::KeyHold final : public QObject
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

SearchForm::SearchForm(QWidget *gadget, FormState &state, const TransferState &transfer,
    platform::GadgetSounds *sounds, int twipsPerPixel, QObject *parent)
    : QObject(parent)
    , m_gadget(gadget)
    , m_state(state)
    , m_transfer(transfer)
    , m_sounds(sounds)
    , m_twipsPerPixel(twipsPerPixel > 0 ? twipsPerPixel : 15)
    , m_keyHold(std::make_unique<KeyHold>(gadget->window()))
{
    m_ledPause.setSingleShot(true);
    m_ledPause.setInterval(100);
    connect(&m_ledPause, &QTimer::timeout, this, [this] { finishSelection(m_pendingOldType); });

    buildTypeButtons();
    buildPanels();

    // Marks and dependent fields as the state says, until the window prepares the fields.
    moveSelector(m_options[1][qBound(0, m_state.fSearchFor, 2)]);
    moveSelector(m_options[4][qBound(0, m_state.fUsenetType, 1)], 3);
    sharewareTypeHandler(qBound(0, m_state.fSharewareType, 1));
    moveSelector(m_options[2][qBound(0, m_state.fPlatform, 5)]);
    moveSelector(m_options[3][qBound(0, m_state.fAddressType, 1)]);
    const bool postal = m_state.fAddressType == 1;
    m_stateLabel->setVisible(postal);
    m_stateLine->setVisible(postal);
    m_stateField->setVisible(postal);
    m_organizationLabel->setText(postal ? QStringLiteral("city") : QStringLiteral("organization"));
    m_organizationLabel->adjustSize();
    layoutPeoplePanel();
    if (m_state.fCurrentType >= 0)
        lightButton(m_state.fCurrentType, true);
}

SearchForm::~SearchForm() = default;

// ---- layout ----------------------------------------------------------------------------------

int SearchForm::px(int designTwips) const
{
    // The layout keeps its design pixel places on every display: design twips are rescaled by
    // twipsPerPixel / 15 and then shown at twipsPerPixel, rounded as the window's layout does.
    const int rescaled = qRound(double(designTwips) / twips::kDesignTwipsPerPixel * m_twipsPerPixel);
    return twips::toPixels(rescaled, m_twipsPerPixel);
}

QRect SearchForm::pxRect(int left, int top, int width, int height) const
{
    return QRect(px(left), px(top), px(width), px(height));
}

static QFont formFont(int twipsPerPixel)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Large-font displays get the smaller text, so that captions fit their places.
    f.setPointSizeF(twipsPerPixel < 15 ? 8.0 : 9.0);
    return f;
}

static void makeGreenOnBlack(QWidget *w, bool fillBlack)
{
    QPalette pal = w->palette();
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        pal.setColor(group, QPalette::WindowText, kGreen);
        pal.setColor(group, QPalette::Window, Qt::black);
    }
    w->setPalette(pal);
    w->setAutoFillBackground(fillBlack);
}

void SearchForm::setTwipsPerPixel(int twipsPerPixel)
{
    if (twipsPerPixel <= 0 || twipsPerPixel == m_twipsPerPixel)
        return;
    m_twipsPerPixel = twipsPerPixel;
    // The places are design pixels on every display (px), so the text is what changes; labels
    // are sized to their text again, and the selectors keep to their options' top-left.
    const QFont font = formFont(m_twipsPerPixel);
    for (auto it = m_roles.cbegin(); it != m_roles.cend(); ++it) {
        const Kind kind = it->kind;
        if (kind != Kind::Caption && kind != Kind::Option && kind != Kind::Field)
            continue;
        auto *w = static_cast<QWidget *>(it.key());
        w->setFont(font);
        if (auto *label = qobject_cast<QLabel *>(w))
            label->adjustSize();
    }
    layoutPeoplePanel();
}

void SearchForm::buildTypeButtons()
{
    const QSize size(px(kTypeButtonWidth), px(kTypeButtonHeight));
    for (const SearchTypeRow &row : kSearchTypes) {
        if (!hasTypeButton(row.type))
            continue;
        const int k = searchTypeIndex(row.type);
        auto *b = new TypeButton(m_gadget);
        b->setObjectName(QStringLiteral("btnSearchFor(%1)").arg(k));
        b->setGeometry(QRect(QPoint(px(row.buttonLeft), px(row.buttonTop)), size));
        b->installEventFilter(this);
        m_roles.insert(b, { Kind::TypeButton, k });
        m_buttons[k] = b;
        accessibility::describe(
            b, QString::fromLatin1(row.caption.data(), qsizetype(row.caption.size())), tipText(row.tip));
        // The lit look is the skin's own LED picture, so that lit and unlit captions match.
        m_leds[k] = artwork::ledPicture(row.type, m_gadget->devicePixelRatioF());
    }
}

QWidget *SearchForm::makePanel(int index)
{
    auto *p = new QWidget(m_gadget);
    p->setObjectName(QStringLiteral("bluescreen(%1)").arg(index));
    p->setGeometry(pxRect(kParkedLeft, kAnchorTop, kPanelWidth, kPanelHeight));
    makeGreenOnBlack(p, true);
    p->setMouseTracking(true);
    p->installEventFilter(this);
    p->hide();
    m_roles.insert(p, { Kind::Panel });
    m_panels[index] = p;
    return p;
}

QLabel *SearchForm::makeCaption(
    QWidget *parent, const char *name, const QString &text, int left, int top, int tip)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(formFont(m_twipsPerPixel));
    makeGreenOnBlack(l, false);
    l->move(px(left), px(top));
    l->adjustSize();
    l->setMouseTracking(true);
    l->installEventFilter(this);
    m_roles.insert(l, { Kind::Caption, tip });
    return l;
}

FormField *SearchForm::makeField(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *f = new FormField(parent);
    f->setObjectName(QLatin1String(name));
    f->setFont(formFont(m_twipsPerPixel));
    f->setGeometry(pxRect(left, top, width, height));
    f->installEventFilter(this);
    f->viewport()->installEventFilter(this);
    m_roles.insert(f, { Kind::Field, 0, 0, f });
    m_roles.insert(f->viewport(), { Kind::FieldView, 0, 0, f });
    return f;
}

FormLine *SearchForm::makeLine(QWidget *parent, const char *name, int x1, int x2, int y)
{
    auto *line = new FormLine(parent);
    line->setObjectName(QLatin1String(name));
    line->setLine(px(x1), px(x2), px(y));
    return line;
}

QWidget *SearchForm::makeGroup(QWidget *parent, const char *name, int number, int left, int top, int width,
    int height, const char *lineName, const char *captionName, const QString &caption, int captionTip)
{
    auto *g = new QWidget(parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(pxRect(left, top, width, height));
    g->setFocusPolicy(Qt::StrongFocus);
    g->setMouseTracking(true);
    g->installEventFilter(this);
    m_roles.insert(g, { Kind::Group, number });
    m_groups[number] = g;
    accessibility::setRole(g, QAccessible::Grouping);
    accessibility::describe(g, caption, tipText(kOptionTips[number]));
    // Caption and underline line up with those of the fields beside the group.
    makeCaption(g, captionName, caption, 15, qMax(0, 75 - top), captionTip);
    const int visibleWidth = qMin(width, kPanelWidth - left);
    m_underlines.insert(g, makeLine(g, lineName, 15, visibleWidth - 45, 285 - top));
    return g;
}

QLabel *SearchForm::makeOption(
    QWidget *group, const char *arrayName, int groupNumber, int index, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, group);
    l->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(arrayName)).arg(index));
    l->setFont(formFont(m_twipsPerPixel));
    makeGreenOnBlack(l, false);
    l->move(px(left), px(top));
    l->adjustSize();
    l->setMouseTracking(true);
    l->installEventFilter(this);
    m_roles.insert(l, { Kind::Option, groupNumber, index });
    m_options[groupNumber][index] = l;
    // The selector mark beside a caption is its radio button's check; the caption is its name.
    accessibility::setRole(l, QAccessible::RadioButton);
    l->setAccessibleDescription(tipText(kOptionTips[groupNumber]));
    accessibility::setChecked(l, false);
    return l;
}

QLabel *SearchForm::makeSelector(QWidget *group, int index)
{
    auto *s = new QLabel(group);
    s->setObjectName(QStringLiteral("selector(%1)").arg(index));
    const QSize size(px(kSelectorWidth), px(kSelectorHeight));
    s->setPixmap(form::selectorPicture(size, m_gadget->devicePixelRatioF()));
    s->resize(size);
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_selectors[index] = s;
    return s;
}

void SearchForm::buildPanels()
{
    // Panel 0: words for web and news.
    QWidget *p0 = makePanel(0);
    QLabel *wordLabel = makeCaption(p0, "wordLabel", QStringLiteral("search for"), 45, 75);
    m_word = makeField(p0, "word", 60, 345, 3825, 810);
    // A field is named by its caption, whatever the caption reads at the time.
    wordLabel->setBuddy(m_word);
    m_wordLine = makeLine(p0, "wordLine", 60, 3915, 285);
    m_underlines.insert(m_word, m_wordLine);
    m_lookIn = makeGroup(
        p0, "lookIn", 4, 3930, 60, 1290, 1050, "usenetTypeLine", "Label3", QStringLiteral("look in"), 53);
    makeOption(m_lookIn, "usenetType", 4, 0, QStringLiteral("articles"), kOptionLeft, kOptionTops[0] - 60);
    makeOption(m_lookIn, "usenetType", 4, 1, QStringLiteral("faqs"), kOptionLeft, kOptionTops[1] - 60);
    makeSelector(m_lookIn, 3);
    QWidget *searchGroup = makeGroup(p0, "searchGroup", 1, 5235, 75, 1395, 1080, "searchforLine",
        "searchforLabel", QStringLiteral("matching"), -1);
    const QString matching[3]
        = { QStringLiteral("all words"), QStringLiteral("any words"), QStringLiteral("exactly") };
    for (int i = 0; i < 3; ++i)
        makeOption(searchGroup, "searchfor", 1, i, matching[i], kOptionLeft, kOptionTops[i] - 75);
    makeSelector(searchGroup, 0);

    // Panel 1: software.
    QWidget *p1 = makePanel(1);
    QLabel *descriptionLabel = makeCaption(p1, "Label10", QStringLiteral("description"), 30, 75, 19);
    m_description = makeField(p1, "description", 45, 345, 3000, 810);
    descriptionLabel->setBuddy(m_description);
    m_underlines.insert(m_description, makeLine(p1, "descriptionLine", 45, 3045, 285));
    QWidget *kind = makeGroup(p1, "sharewareTypeBox", 5, 3045, 60, 1095, 1050, "sharewareTypeLine", "Label5",
        QStringLiteral("search"), 54);
    makeOption(kind, "sharewareType", 5, 0, QStringLiteral("all"), kOptionLeft, kOptionTops[0] - 60);
    makeOption(kind, "sharewareType", 5, 1, QStringLiteral("best rated"), kOptionLeft, kOptionTops[1] - 60);
    makeSelector(kind, 4);
    QWidget *platforms = makeGroup(
        p1, "Picture1", 2, 4125, 45, 2640, 1920, "platformLine", "Label9", QStringLiteral("platform"), 24);
    struct PlatformPlace {
        const char *caption;
        int left;
        int top;
    };
    constexpr PlatformPlace places[6]
        = { { "windows 95", 165, 285 }, { "windows 3.x", 165, 540 }, { "windows NT", 165, 810 },
              { "ms-dos", 1560, 285 }, { "pc games", 1575, 540 }, { "macintosh", 1575, 810 } };
    for (int k = 0; k < 6; ++k)
        makeOption(
            platforms, "platform", 2, k, QLatin1String(places[k].caption), places[k].left, places[k].top);
    makeSelector(platforms, 1);

    // Panel 2: people.
    QWidget *p2 = makePanel(2);
    QWidget *address = makeGroup(p2, "addressTypeGroup", 3, 0, 60, 1470, 1080, "addressTypeLine", "Label18",
        QStringLiteral("search for"), -1);
    makeOption(
        address, "addressType", 3, 0, QStringLiteral("email address"), kOptionLeft, kOptionTops[0] - 60);
    makeOption(
        address, "addressType", 3, 1, QStringLiteral("postal address"), kOptionLeft, kOptionTops[1] - 60);
    makeSelector(address, 2);
    struct PersonField {
        FormField *SearchForm::*field;
        const char *name;
        const char *captionName;
        const char *caption;
        const char *lineName;
        int left;
        int width;
        int tip;
    };
    const PersonField people[4] = {
        { &SearchForm::m_firstName, "firstName", "Label17", "first name", "firstnameLine", 1485, 945, 20 },
        { &SearchForm::m_lastName, "LastName", "Label14", "last name", "lastnameLine", 2505, 1350, 21 },
        { &SearchForm::m_org, "org", "organizationLabel", "organization", "orgLine", 3870, 1350, -1 },
        { &SearchForm::m_stateField, "state", "StateLabel", "state", "stateLine", 5235, 1350, -1 },
    };
    for (const PersonField &pf : people) {
        QLabel *caption = makeCaption(p2, pf.captionName, QLatin1String(pf.caption), pf.left, 75, pf.tip);
        FormField *f = makeField(p2, pf.name, pf.left, 330, pf.width, 765);
        caption->setBuddy(f);
        this->*pf.field = f;
        FormLine *line = makeLine(p2, pf.lineName, pf.left, pf.left + pf.width, 285);
        m_underlines.insert(f, line);
        m_people.push_back({ caption, f, line });
        if (pf.field == &SearchForm::m_org)
            m_organizationLabel = caption;
        if (pf.field == &SearchForm::m_stateField) {
            m_stateLabel = caption;
            m_stateLine = line;
        }
    }

    layoutPeoplePanel();

    // Panel 5: one line of words for kids, stocks, product and headlines.
    QWidget *p5 = makePanel(5);
    m_tickerLabel = makeCaption(p5, "tickerLabel", QStringLiteral("search for"), 60, 30);
    m_tickerSymbol = makeField(p5, "tickerSymbol", 60, 300, 6540, 840);
    m_tickerLabel->setBuddy(m_tickerSymbol);
    describeFields();
    m_underlines.insert(m_tickerSymbol, makeLine(p5, "tickerLine", 60, 6600, 240));
}

void SearchForm::layoutPeoplePanel()
{
    QWidget *panel = m_panels[2];
    QWidget *group = m_groups[3];
    if (!panel || !group || m_people.empty())
        return;
    // The address group is as wide as its longer option: neither runs under the first name.
    int groupWidth = px(1470);
    for (QLabel *option : { m_options[3][0], m_options[3][1] })
        groupWidth = qMax(groupWidth, option->x() + option->sizeHint().width() + px(90));
    group->resize(groupWidth, group->height());
    if (FormLine *line = m_underlines.value(group))
        line->setLine(line->x1(), groupWidth - px(45), line->y() + 1);

    // The fields on show share the rest of the width, each with its caption over its own
    // underline and a gap between the underlines.
    std::vector<const PersonPlace *> shown;
    for (const PersonPlace &place : m_people) {
        if (!place.field->isHidden())
            shown.push_back(&place);
    }
    const int gap = px(150);
    const int left = group->x() + groupWidth + gap;
    const int right = panel->width() - px(60);
    const int count = int(shown.size());
    const int width = count > 0 ? (right - left - (count - 1) * gap) / count : 0;
    for (int i = 0; i < count; ++i) {
        const PersonPlace &place = *shown[size_t(i)];
        const int x = left + i * (width + gap);
        place.caption->move(x, place.caption->y());
        place.field->setGeometry(x, place.field->y(), width, place.field->height());
        place.line->setLine(x, x + width, place.line->y() + 1);
    }
}

// ---- type selection --------------------------------------------------------------------------

QWidget *SearchForm::panel(int index) const
{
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
    b->setPicture(lit ? m_leds[index] : QPixmap());
    b->update();
}

void SearchForm::selectSearchType(int newType)
{
    flushPendingSelection();
    const int oldType = m_state.fCurrentType;

    if (m_state.fCurrentType < 0) {
        // The first selection always starts on web; the caller prepares the fields.
        m_state.fCurrentType = searchTypeIndex(SearchType::Web);
        lightButton(m_state.fCurrentType, true);
        m_panels[0]->move(px(kAnchorLeft), px(kAnchorTop));
        emit panelVisibilityRequested(m_panels[0], true);
        emit searchTypeSelected(m_state.fCurrentType);
        return;
    }
    // Only types with a button and a panel can be made current (reference has neither).
    if (const std::optional<SearchType> type = searchTypeAt(newType); !type || !hasTypeButton(*type)) {
        qCWarning(lcForm) << "ignoring selection of type" << newType;
        return;
    }

    if (newType != m_state.fCurrentType) {
        if (isShown(m_results))
            emit silentNewRequested();
        lightButton(m_state.fCurrentType, false);
        m_state.fCurrentType = newType;
        lightButton(newType, true);
        if (m_sounds && m_sounds->playGadgetSound(QString::fromLatin1(platform::sounds::SearchLEDs))) {
            // The LED sound gets its 100 ms before the panel moves; the event loop runs on, and
            // the keys typed meanwhile wait for the new type's field.
            m_pendingOldType = oldType;
            m_keyHold->start();
            m_ledPause.start();
            return;
        }
    }
    finishSelection(oldType);
}

void SearchForm::flushPendingSelection()
{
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
    if (oldPanel != newPanel) {
        QWidget *from = panel(oldPanel);
        QWidget *to = panel(newPanel);
        if (from) {
            emit panelSweepRequested(from);
            emit panelVisibilityRequested(from, false);
        }
        if (to) {
            to->move(px(kAnchorLeft), px(kAnchorTop));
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
    m_keyHold->release();
}

void SearchForm::setFocusIfVisible(QWidget *w)
{
    if (w && w->isVisible())
        w->setFocus(Qt::OtherFocusReason);
}

void SearchForm::prepareFieldsForType(int index)
{
    flushPendingSelection();
    const std::optional<SearchType> type = searchTypeAt(index);
    switch (panelOf(index)) {
    case 0: {
        FormField *word = m_word;
        word->clear();
        moveSelector(m_options[1][0]);
        m_state.fSearchFor = 0;
        setFocusIfVisible(word);
        const bool news = type == SearchType::News;
        m_lookIn->setVisible(news);
        word->resize(px(news ? 3825 : 5130), word->height());
        m_wordLine->setLine(m_wordLine->x1(), px(news ? 3885 : 5175), px(285));
        if (news) {
            moveSelector(m_options[4][0], 3);
            m_state.fUsenetType = 0;
        }
        break;
    }
    case 1:
        m_description->clear();
        sharewareTypeHandler(0);
        moveSelector(m_options[2][0]);
        m_state.fPlatform = 0;
        setFocusIfVisible(m_description);
        break;
    case 2:
        for (FormField *f : { m_firstName, m_lastName, m_org, m_stateField })
            f->clear();
        setFocusIfVisible(m_firstName);
        break;
    case 5:
        if (type == SearchType::Product)
            m_tickerLabel->setText(QStringLiteral("product"));
        else if (type == SearchType::Stocks)
            m_tickerLabel->setText(QStringLiteral("stock ticker or company name"));
        else if (type == SearchType::Kids || type == SearchType::Headlines)
            m_tickerLabel->setText(QStringLiteral("search for"));
        m_tickerLabel->adjustSize();
        m_tickerSymbol->clear();
        setFocusIfVisible(m_tickerSymbol);
        break;
    default:
        break;
    }
    clearFindName();
    describeFields();
}

bool SearchForm::takeTypedKey(QKeyEvent *event)
{
    FormField *field = nullptr;
    switch (panelOf(m_state.fCurrentType)) {
    case 0:
        field = m_word;
        break;
    case 1:
        field = m_description;
        break;
    case 2:
        field = m_firstName;
        break;
    case 5:
        field = m_tickerSymbol;
        break;
    default:
        break;
    }
    if (!field || !field->isVisible())
        return false;
    // The words already there stay: the key adds to them instead of replacing a selection.
    m_state.fKeepSelection = true;
    field->setFocus(Qt::OtherFocusReason);
    m_state.fKeepSelection = false;
    field->moveCursor(QTextCursor::End);
    const std::unique_ptr<QEvent> key(event->clone());
    QCoreApplication::sendEvent(field, key.get());
    return true;
}

void SearchForm::describeFields()
{
    for (FormField *f :
        { m_word, m_description, m_firstName, m_lastName, m_org, m_stateField, m_tickerSymbol })
        f->setAccessibleDescription(tipText(fieldTip(f)));
}

// ---- options ---------------------------------------------------------------------------------

QLabel *SearchForm::optionLabel(int group, int index) const
{
    if (group < 1 || group > 5 || index < 0 || index > 5)
        return nullptr;
    return m_options[group][index];
}

int SearchForm::selectorForGroup(int group) const
{
    // Groups 1 to 3 sit on the panel of the same number minus one; "look in" and the
    // shareware kind have selectors 3 and 4.
    static constexpr int selectors[6] = { -1, 0, 1, 2, 3, 4 };
    return (group >= 1 && group <= 5) ? selectors[group] : -1;
}

void SearchForm::moveSelector(QWidget *label, int selectorIndex)
{
    if (!label)
        return;
    if (selectorIndex < 0) {
        const Role r = m_roles.value(label, { Kind::Panel });
        selectorIndex = r.kind == Kind::Option ? selectorForGroup(r.a) : -1;
    }
    if (selectorIndex < 0 || selectorIndex >= int(m_selectors.size()))
        return;
    QLabel *selector = m_selectors[selectorIndex];
    if (const Role r = m_roles.value(label, { Kind::Panel }); r.kind == Kind::Option) {
        for (QLabel *option : m_options[r.a]) {
            if (option)
                accessibility::setChecked(option, option == label);
        }
    }
    // Ten pixels left of the caption, two pixels lower.
    const QPoint at(label->x() - 10, label->y() + 2);
    if (selector->parentWidget() == label->parentWidget())
        selector->move(at);
    else
        selector->move(selector->parentWidget()->mapFromGlobal(label->parentWidget()->mapToGlobal(at)));
}

void SearchForm::searchForClicked(int index)
{
    flushPendingSelection();
    if (!optionLabel(1, index) || index > 2)
        return;
    emit transientPanelsCancelRequested();
    moveSelector(m_options[1][index]);
    m_state.fSearchFor = index;
}

void SearchForm::usenetTypeClicked(int index)
{
    flushPendingSelection();
    if (!optionLabel(4, index) || index > 1)
        return;
    emit transientPanelsCancelRequested();
    moveSelector(m_options[4][index], 3);
    m_state.fUsenetType = index;
}

void SearchForm::platformMouseDown(int index)
{
    flushPendingSelection();
    if (!optionLabel(2, index))
        return;
    emit transientPanelsCancelRequested();
    moveSelector(m_options[2][index]);
    m_state.fPlatform = index;
}

void SearchForm::sharewareTypeClicked(int index)
{
    flushPendingSelection();
    if (index < 0 || index > 1)
        return;
    emit transientPanelsCancelRequested();
    sharewareTypeHandler(index);
}

void SearchForm::addressTypeClicked(int index)
{
    flushPendingSelection();
    if (index < 0 || index > 1)
        return;
    emit transientPanelsCancelRequested();
    addressTypeHandler(index);
}

void SearchForm::sharewareTypeHandler(int index)
{
    if (index < 0 || index > 1)
        return;
    moveSelector(m_options[5][index], 4);
    m_state.fSharewareType = index;
    const bool all = index == 0;
    m_options[2][4]->setVisible(all);
    m_options[2][5]->setVisible(all);
    // Best rated has no titles for games or the Mac: the choice falls back to the first platform.
    if (!all && (m_state.fPlatform == 4 || m_state.fPlatform == 5)) {
        m_state.fPlatform = 0;
        moveSelector(m_options[2][0]);
    }
}

void SearchForm::addressTypeHandler(int index)
{
    if (index < 0 || index > 1)
        return;
    moveSelector(m_options[3][index]);
    m_state.fAddressType = index;
    setFocusIfVisible(m_groups[3]);
    const bool postal = index == 1;
    m_stateField->setVisible(postal);
    m_stateLabel->setVisible(postal);
    m_stateLine->setVisible(postal);
    m_organizationLabel->setText(postal ? QStringLiteral("city") : QStringLiteral("organization"));
    m_organizationLabel->adjustSize();
    layoutPeoplePanel();
    m_org->clear();
    m_stateField->clear();
    describeFields();
}

int SearchForm::groupChoice(int group) const
{
    switch (group) {
    case 1:
        return m_state.fSearchFor;
    case 2:
        return m_state.fPlatform;
    case 3:
        return m_state.fAddressType;
    case 4:
        return m_state.fUsenetType;
    case 5:
        return m_state.fSharewareType;
    default:
        return 0;
    }
}

void SearchForm::setGroupChoice(int group, int index)
{
    switch (group) {
    case 1:
        m_state.fSearchFor = index;
        break;
    case 2:
        m_state.fPlatform = index;
        break;
    case 3:
        m_state.fAddressType = index;
        break;
    case 4:
        m_state.fUsenetType = index;
        break;
    case 5:
        m_state.fSharewareType = index;
        break;
    default:
        break;
    }
}

int SearchForm::groupLast(int group) const
{
    switch (group) {
    case 1:
        return 2;
    case 2:
        return m_options[2][4]->isHidden() ? 3 : 5;
    default:
        return 1;
    }
}

bool SearchForm::handleOptionArrowKey(int step)
{
    const int group = m_state.fFocusGroup;
    if (group < 1 || group > 5)
        return false;
    if (step != 1 && step != -1)
        return false;
    flushPendingSelection();
    const int last = groupLast(group);
    int choice = groupChoice(group);
    if (step > 0)
        choice = choice >= last ? 0 : choice + 1;
    else
        choice = choice <= 0 ? last : qMin(choice - 1, last);

    if (group == 3) {
        addressTypeHandler(choice);
    } else if (group == 5) {
        sharewareTypeHandler(choice);
    } else {
        setGroupChoice(group, choice);
        moveSelector(m_options[group][choice], group == 4 ? 3 : -1);
    }
    // The focused control still sees the key.
    return false;
}

bool SearchForm::handleTypeHotKey(Qt::Key key)
{
    if (m_transfer.isBusy())
        return false;
    // Qt names a letter key by its upper-case character, as the type table writes the Alt letters.
    const std::optional<SearchType> type = searchTypeFromAltKey(key);
    if (!type)
        return false;
    emit transientPanelsCancelRequested();
    selectSearchType(searchTypeIndex(*type));
    return true;
}

bool SearchForm::handlePeerWord(const QString &word)
{
    if (m_transfer.isBusy())
        return false;
    const std::optional<SearchType> type = searchTypeFromPeerWord(word);
    if (!type)
        return false;
    emit transientPanelsCancelRequested();
    selectSearchType(searchTypeIndex(*type));
    return true;
}

void SearchForm::typeButtonMouseDown(int index)
{
    if (m_transfer.isBusy())
        return;
    emit transientPanelsCancelRequested();
    selectSearchType(index);
}

void SearchForm::typeButtonMouseMove(int index)
{
    if (const std::optional<SearchType> type = searchTypeAt(index); type && searchTypeRow(*type).tip >= 0)
        emit tipRequested(searchTypeRow(*type).tip);
}

// ---- field texts -----------------------------------------------------------------------------

// A pending type change finishes first, so the text read or written is the new type's.
QString SearchForm::fieldText(FormField *field)
{
    flushPendingSelection();
    return toBoxText(field->text());
}

void SearchForm::setFieldText(FormField *field, const QString &text)
{
    flushPendingSelection();
    field->setText(fromBoxText(text));
}

QString SearchForm::word()
{
    return fieldText(m_word);
}

QString SearchForm::description()
{
    return fieldText(m_description);
}

QString SearchForm::firstName()
{
    return fieldText(m_firstName);
}

QString SearchForm::LastName()
{
    return fieldText(m_lastName);
}

QString SearchForm::org()
{
    return fieldText(m_org);
}

QString SearchForm::state()
{
    return fieldText(m_stateField);
}

QString SearchForm::tickerSymbol()
{
    return fieldText(m_tickerSymbol);
}

void SearchForm::setWord(const QString &text)
{
    setFieldText(m_word, text);
}

void SearchForm::setDescription(const QString &text)
{
    setFieldText(m_description, text);
}

void SearchForm::setFirstName(const QString &text)
{
    setFieldText(m_firstName, text);
}

void SearchForm::setLastName(const QString &text)
{
    setFieldText(m_lastName, text);
}

void SearchForm::setOrg(const QString &text)
{
    setFieldText(m_org, text);
}

void SearchForm::setState(const QString &text)
{
    setFieldText(m_stateField, text);
}

void SearchForm::setTickerSymbol(const QString &text)
{
    setFieldText(m_tickerSymbol, text);
}

// Restored options set the choice together with its mark, so that running the restored search
// again asks for what the form shows.
void SearchForm::setSearchFor(int index)
{
    flushPendingSelection();
    if (index < 0 || index > 2)
        return;
    moveSelector(m_options[1][index]);
    m_state.fSearchFor = index;
}

void SearchForm::setUsenetType(int index)
{
    flushPendingSelection();
    if (index < 0 || index > 1)
        return;
    moveSelector(m_options[4][index], 3);
    m_state.fUsenetType = index;
}

void SearchForm::setPlatform(int index)
{
    flushPendingSelection();
    // A platform the current shareware kind does not offer is not restored.
    if (!optionLabel(2, index) || m_options[2][index]->isHidden())
        return;
    moveSelector(m_options[2][index]);
    m_state.fPlatform = index;
}

void SearchForm::setSharewareType(int index)
{
    flushPendingSelection();
    sharewareTypeHandler(index);
}

void SearchForm::setAddressType(int index)
{
    flushPendingSelection();
    addressTypeHandler(index);
}

void SearchForm::restore(const RestoredSearch &search)
{
    if (search.type) {
        selectSearchType(searchTypeIndex(*search.type));
        // The LED pause must not leave the old panel up while the fields are restored.
        flushPendingSelection();
    }
    // Options before texts: choosing the address type empties the organisation and state fields.
    if (search.fUsenetType)
        setUsenetType(*search.fUsenetType);
    if (search.fSharewareType)
        setSharewareType(*search.fSharewareType);
    if (search.fAddressType)
        setAddressType(*search.fAddressType);
    if (search.fSearchFor)
        setSearchFor(*search.fSearchFor);
    if (search.fPlatform)
        setPlatform(*search.fPlatform);
    const std::pair<FormField *, const std::optional<QString> *> texts[] = {
        { m_word, &search.word },
        { m_tickerSymbol, &search.tickerSymbol },
        { m_description, &search.description },
        { m_lastName, &search.LastName },
        { m_firstName, &search.firstName },
        { m_org, &search.org },
        { m_stateField, &search.state },
    };
    for (const auto &[field, text] : texts) {
        if (*text)
            setFieldText(field, **text);
    }
}

void SearchForm::restoreSavedSearch(const ResultsPage &page, const QString &name)
{
    const RestoredSearch search = restoredSearch(page, searchTypeAt(m_state.fCurrentType));
    restore(search);
    // Selecting the type empties the save dialog's name; the restored search keeps its own.
    if (search.type) {
        if (auto *findName = qobject_cast<QLineEdit *>(m_findName.data()))
            findName->setText(name);
    }
}

// ---- focus, mouse and keys -------------------------------------------------------------------

void SearchForm::attachFindName(QWidget *findName)
{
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
    if (auto *findName = qobject_cast<QLineEdit *>(m_findName.data()))
        findName->clear();
}

bool SearchForm::isShown(const QPointer<QWidget> &w)
{
    return w && !w->isHidden();
}

FormLine *SearchForm::underlineOf(QWidget *control) const
{
    return m_underlines.value(control, nullptr);
}

int SearchForm::fieldTip(const QWidget *field) const
{
    if (field == m_word)
        return 18;
    if (field == m_description)
        return 19;
    if (field == m_firstName)
        return 20;
    if (field == m_lastName)
        return 21;
    if (field == m_org)
        return m_organizationLabel->text() == QLatin1String("city") ? 23 : 22;
    if (field == m_stateField)
        return 29;
    if (field == m_tickerSymbol)
        return searchTypeAt(m_state.fCurrentType) == SearchType::Stocks ? 27 : 18;
    return -1;
}

int SearchForm::tipFor(QObject *watched) const
{
    const Role r = m_roles.value(watched, { Kind::Panel });
    switch (r.kind) {
    case Kind::Option:
        return kOptionTips[r.a];
    case Kind::Group: {
        static constexpr int groupTips[6] = { -1, -1, -1, 28, 53, 54 };
        return groupTips[r.a];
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

void SearchForm::fieldFocusIn(QWidget *w, Qt::FocusReason reason)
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

void SearchForm::fieldFocusOut(QWidget *w, Qt::FocusReason reason)
{
    if (isWindowSwitch(reason))
        return;
    if (isShown(m_backgroundMark)) {
        m_state.fKeepSelection = true;
        return;
    }
    if (FormLine *line = underlineOf(w))
        line->setBorderWidth(kPlain);
}

void SearchForm::fieldMouseDown(QWidget *w)
{
    if (m_state.fFocusName != w->objectName())
        m_state.fKeepSelection = true;
}

void SearchForm::groupFocusIn(QWidget *group, Qt::FocusReason reason)
{
    const QString name = group->objectName();
    if (isWindowSwitch(reason) && m_state.fFocusName == name)
        return;
    m_state.fFocusName = name;
    if (FormLine *line = underlineOf(group))
        line->setBorderWidth(kEmphasised);
    m_state.fFocusGroup = m_roles.value(group).a;
}

void SearchForm::groupFocusOut(QWidget *group, Qt::FocusReason reason)
{
    if (isWindowSwitch(reason))
        return;
    if (!isShown(m_backgroundMark) || m_state.fBackgroundType != m_state.fCurrentType) {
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

void SearchForm::optionPressed(int group, int index)
{
    if (group == 2)
        platformMouseDown(index);
}

void SearchForm::optionClicked(int group, int index)
{
    switch (group) {
    case 1:
        searchForClicked(index);
        break;
    case 3:
        addressTypeClicked(index);
        break;
    case 4:
        usenetTypeClicked(index);
        break;
    case 5:
        sharewareTypeClicked(index);
        break;
    default:
        break;
    }
}

bool SearchForm::eventFilter(QObject *watched, QEvent *event)
{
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
            m_pressedOption = watched;
            optionPressed(r.a, r.b);
            return true;
        }
        if (r.kind == Kind::FieldView || r.kind == Kind::Field || r.kind == Kind::FindName)
            fieldMouseDown(r.target);
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (r.kind != Kind::Option || me->button() != Qt::LeftButton)
            break;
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
            fieldFocusIn(r.target, reason);
        else if (r.kind == Kind::Group)
            groupFocusIn(static_cast<QWidget *>(watched), reason);
        else if (r.kind == Kind::TypeButton)
            m_state.fFocusName = watched->objectName(); // the results keys leave the grid alone
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (r.kind == Kind::Field)
            fieldFocusOut(r.target, reason);
        else if (r.kind == Kind::Group)
            groupFocusOut(static_cast<QWidget *>(watched), reason);
        break;
    }
    case QEvent::KeyPress: {
        const auto *ke = static_cast<QKeyEvent *>(event);
        if (r.kind == Kind::Field && !(ke->modifiers() & Qt::AltModifier))
            emit transientPanelsCancelRequested();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
