// Accessible interfaces for the skin's controls, made by one factory from a role the control carries.
#include "ui/accessibility.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace accessibility {

namespace {

constexpr char kRoleProperty[] = "trawlixAccessibleRole";
constexpr char kCheckedProperty[] = "trawlixAccessibleChecked";
constexpr char kUnavailableProperty[] = "trawlixAccessibleUnavailable";

bool isPressable(QAccessible::Role role)
{
    return role == QAccessible::PushButton || role == QAccessible::RadioButton
        || role == QAccessible::CheckBox || role == QAccessible::Link;
}

// The role is read each time: a control says what it is by the property, whenever it was set.
class SkinControlAccessible final : public QAccessibleWidget
{
public:
    explicit SkinControlAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Role(w->property(kRoleProperty).toInt()))
    { }

    QAccessible::Role role() const override
    {
        return QAccessible::Role(widget()->property(kRoleProperty).toInt());
    }

    QString text(QAccessible::Text t) const override
    {
        // A caption or status line is named by what it shows.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto *label = qobject_cast<const QLabel *>(widget()))
                return label->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        const QVariant checked = widget()->property(kCheckedProperty);
        if (checked.isValid()) {
            st.checkable = true;
            st.checked = checked.toBool();
        }
        if (widget()->property(kUnavailableProperty).toBool())
            st.disabled = true;
        return st;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (isPressable(role()))
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name != pressAction() || !isPressable(role())) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Later, from the event loop: the screen reader's call returns at once, and whatever the
        // click starts runs as a user's click would.
        QPointer<QWidget> w = widget();
        QTimer::singleShot(0, w, [w] {
            if (w && w->isVisible() && w->isEnabled())
                clickCentre(w);
        });
    }
};

QAccessibleInterface *skinControlFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType() || !object->property(kRoleProperty).isValid())
        return nullptr;
    return new SkinControlAccessible(static_cast<QWidget *>(object));
}

bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Whether Tab can reach w or anything inside it; a scroll area (a field, a grid) is one stop.
bool holdsTabStop(const QWidget *w)
{
    if (takesTab(w))
        return true;
    if (qobject_cast<const QAbstractScrollArea *>(w))
        return false;
    const QList<QWidget *> children = w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return std::any_of(children.cbegin(), children.cend(), [](const QWidget *c) { return holdsTabStop(c); });
}

void collectTabStops(QWidget *container, QWidget *window, QList<QWidget *> &stops)
{
    struct Placed {
        QWidget *w;
        QRect r;
    };
    QList<Placed> placed;
    for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Only what holds a stop takes part: a large picture over the window must not make one
        // row of everything.
        if (!child->isWindow() && holdsTabStop(child))
            placed.append({ child, QRect(child->mapTo(window, QPoint(0, 0)), child->size()) });
    }
    std::stable_sort(
        placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.r.top() < b.r.top(); });
    // Rows: a control whose top lies above the bottom of the row so far belongs to that row.
    for (qsizetype first = 0; first < placed.size();) {
        qsizetype end = first + 1;
        int bottom = placed[first].r.bottom();
        while (end < placed.size() && placed[end].r.top() <= bottom) {
            bottom = qMax(bottom, placed[end].r.bottom());
            ++end;
        }
        std::stable_sort(placed.begin() + first, placed.begin() + end,
            [](const Placed &a, const Placed &b) { return a.r.left() < b.r.left(); });
        for (qsizetype i = first; i < end; ++i) {
            QWidget *w = placed[i].w;
            if (takesTab(w))
                stops.append(w);
            if (!qobject_cast<QAbstractScrollArea *>(w))
                collectTabStops(w, window, stops);
        }
        first = end;
    }
}

} // namespace

void orderTabChain(QWidget *window)
{
    QList<QWidget *> stops;
    collectTabStops(window, window, stops);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void setRole(QWidget *control, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(skinControlFactory);
        return true;
    }();
    Q_UNUSED(installed);
    control->setProperty(kRoleProperty, int(role));
    // The control may have been asked about while it was being made: that answer was the plain
    // widget's, and is dropped so that the next question gets this one.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    if (iface && !dynamic_cast<SkinControlAccessible *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void describe(QWidget *control, const QString &name, const QString &description)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

void setChecked(QWidget *control, bool checked)
{
    const QVariant was = control->property(kCheckedProperty);
    control->setProperty(kCheckedProperty, checked);
    if (was.isValid() && was.toBool() == checked)
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void announceText(QWidget *control)
{
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void setAvailable(QWidget *control, bool available)
{
    if (control->property(kUnavailableProperty).toBool() == !available)
        return;
    control->setProperty(kUnavailableProperty, !available);
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

bool isChecked(const QWidget *control)
{
    return control->property(kCheckedProperty).toBool();
}

void clickCentre(QWidget *control)
{
    const QPointF local = QRectF(control->rect()).center();
    const QPointF global = control->mapToGlobal(local);
    QPointer<QWidget> guard(control);
    QMouseEvent press(
        QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &press);
    if (!guard)
        return;
    QMouseEvent release(
        QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &release);
}

void drawFocusMark(QPainter &painter, const QRect &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0, 255, 0), 0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace accessibility
