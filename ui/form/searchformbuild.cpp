// Making the search form's controls from its table, and placing them for the display.
#include "ui/accessibility.h"
#include "ui/artwork.h"
#include "ui/form/formart.h"
#include "ui/form/formcontrols.h"
#include "ui/form/formfocus.h"
#include "ui/form/formtable.h"
#include "ui/form/searchform.h"
#include "ui/twips.h"

#include <QLabel>
#include <vector>

using form::FormField;
using form::FormLine;
using form::TypeButton;

namespace {

constexpr int kParkedLeft = 9000; // beyond the window's right edge
constexpr int kPanelWidth = 6660;
constexpr int kPanelHeight = 1185;
constexpr int kSelectorWidth = 90;
constexpr int kSelectorHeight = 165;

const QColor kGreen(0, 255, 0);

QString tipText(int tipNum)
{
    return form::FormFocus::tipText(tipNum);
}

} // namespace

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
    p->setGeometry(pxRect(kParkedLeft, form::kAnchorTop, kPanelWidth, kPanelHeight));
    makeGreenOnBlack(p, true);
    p->setMouseTracking(true);
    p->installEventFilter(this);
    p->hide();
    m_roles.insert(p, { Kind::Panel });
    m_panels[index] = p;
    return p;
}

QLabel *SearchForm::makeCaption(QWidget *parent, const form::CaptionRow &row)
{
    auto *l = new QLabel(QLatin1String(row.text), parent);
    l->setObjectName(QLatin1String(row.name));
    l->setFont(formFont(m_twipsPerPixel));
    makeGreenOnBlack(l, false);
    l->move(px(row.left), px(row.top));
    l->adjustSize();
    l->setMouseTracking(true);
    l->installEventFilter(this);
    m_roles.insert(l, { Kind::Caption, row.tip });
    return l;
}

FormField *SearchForm::makeField(QWidget *parent, const form::FieldRow &row)
{
    QLabel *caption = makeCaption(parent, row.caption);
    auto *f = new FormField(parent);
    f->setObjectName(QLatin1String(row.name));
    f->setFont(formFont(m_twipsPerPixel));
    f->setGeometry(pxRect(row.left, row.top, row.width, row.height));
    // A field is named by its caption, whatever the caption reads at the time.
    caption->setBuddy(f);
    FormLine *line = makeLine(parent, row.lineName, row.left, row.lineRight, row.lineY);
    m_focus->setUnderline(f, line);
    const auto at = std::size_t(row.text);
    m_fields[at] = f;
    m_captions[at] = caption;
    m_lines[at] = line;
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

QWidget *SearchForm::makeGroup(QWidget *parent, const form::GroupRow &row)
{
    const int number = form::groupNumber(row.option);
    auto *g = new QWidget(parent);
    g->setObjectName(QLatin1String(row.name));
    g->setGeometry(pxRect(row.left, row.top, row.width, row.height));
    g->setFocusPolicy(Qt::StrongFocus);
    g->setMouseTracking(true);
    g->installEventFilter(this);
    m_roles.insert(g, { Kind::Group, number });
    m_groups[number] = g;
    const QString caption = QLatin1String(row.caption);
    accessibility::setRole(g, QAccessible::Grouping);
    accessibility::describe(g, caption, tipText(row.tip));
    // Caption and underline line up with those of the fields beside the group.
    makeCaption(g, { row.captionName, row.caption, 15, qMax(0, 75 - row.top), row.captionTip });
    const int visibleWidth = qMin(row.width, kPanelWidth - row.left);
    m_focus->setUnderline(g, makeLine(g, row.lineName, 15, visibleWidth - 45, 285 - row.top));
    for (int i = 0; i < row.optionCount; ++i)
        makeOption(g, row, i);
    makeSelector(g, row.selector);
    return g;
}

QLabel *SearchForm::makeOption(QWidget *group, const form::GroupRow &row, int index)
{
    const int number = form::groupNumber(row.option);
    const form::OptionRow &option = row.options[std::size_t(index)];
    auto *l = new QLabel(QLatin1String(option.text), group);
    l->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(row.optionName)).arg(index));
    l->setFont(formFont(m_twipsPerPixel));
    makeGreenOnBlack(l, false);
    l->move(px(option.left), px(option.top));
    l->adjustSize();
    l->setMouseTracking(true);
    l->installEventFilter(this);
    m_roles.insert(l, { Kind::Option, number, index });
    m_options[number][index] = l;
    // The selector mark beside a caption is its radio button's check; the caption is its name.
    accessibility::setRole(l, QAccessible::RadioButton);
    l->setAccessibleDescription(tipText(row.tip));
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
    for (const form::FormItem &item : form::kFormOrder) {
        const int panel = item.group ? form::kGroupRows[std::size_t(item.index)].panel
                                     : form::kFieldRows[std::size_t(item.index)].panel;
        QWidget *parent = m_panels[std::size_t(panel)] ? m_panels[std::size_t(panel)] : makePanel(panel);
        if (item.group)
            makeGroup(parent, form::kGroupRows[std::size_t(item.index)]);
        else
            makeField(parent, form::kFieldRows[std::size_t(item.index)]);
    }
    layoutPeoplePanel();
    describeFields();
}

void SearchForm::layoutPeoplePanel()
{
    QWidget *panel = m_panels[2];
    QWidget *group = m_groups[3];
    if (!panel || !group)
        return;
    // The address group is as wide as its longer option: neither runs under the first name.
    int groupWidth = px(1470);
    for (QLabel *option : { m_options[3][0], m_options[3][1] })
        groupWidth = qMax(groupWidth, option->x() + option->sizeHint().width() + px(90));
    group->resize(groupWidth, group->height());
    if (FormLine *line = m_focus->underlineOf(group))
        line->setLine(line->x1(), groupWidth - px(45), line->y() + 1);

    // The fields on show share the rest of the width, each with its caption over its own
    // underline and a gap between the underlines.
    // The people panel's fields from left to right.
    std::vector<SearchText> shown;
    for (const SearchText text :
        { SearchText::FirstName, SearchText::LastName, SearchText::Org, SearchText::State }) {
        if (!field(text)->isHidden())
            shown.push_back(text);
    }
    const int gap = px(150);
    const int left = group->x() + groupWidth + gap;
    const int right = panel->width() - px(60);
    const int count = int(shown.size());
    const int width = count > 0 ? (right - left - (count - 1) * gap) / count : 0;
    for (int i = 0; i < count; ++i) {
        const SearchText text = shown[size_t(i)];
        const int x = left + i * (width + gap);
        caption(text)->move(x, caption(text)->y());
        field(text)->setGeometry(x, field(text)->y(), width, field(text)->height());
        line(text)->setLine(x, x + width, line(text)->y() + 1);
    }
}
