// Looks and mouse rules of the image buttons.
#include "ui/buttons.h"

#include "ui/accessibility.h"
#include "ui/artwork.h"
#include "ui/imagebutton.h"
#include "ui/tipline.h"
#include "ui/tiptable.h"

#include <QEvent>

#include <QWidget>

namespace {

// Indexed by Id, so the order must follow the enum: entry 4 is the Schedule button and entry 5 the
// Start button.
const char *const kNames[GadgetButtons::ButtonCount] = {
    "btnNew", "btnSave", "btnDelete", "btnOpen", "btnSchedule",
    "btnStart", "btnHelp", "minBox", "closeBox"};

// What a screen reader calls each button; the skin's artwork carries the same words.
const char *const kAccessibleNames[GadgetButtons::ButtonCount]
    = { "New", "Save", "Delete", "Open", "Download", "Start", "Help", "Minimize", "Close" };
// Indexes into the tip table loaded by the constructor. The Start button uses kTipStop while it
// reads as Stop. The download button uses kTipDownload only as its screen-reader description,
// because tipFor gives it no hover tip.
constexpr int kTipStop = 5;
constexpr int kTipDownload = 38;

} // namespace

GadgetButtons::GadgetButtons(QWidget *window, GadgetState &state, const ButtonArt &art,
                             TipLine &tips, BusyProbe isBusy, QObject *parent)
    : QObject(parent), m_state(state), m_art(art), m_tips(tips), m_isBusy(std::move(isBusy))
{
    // Loaded before the loop, because each button's description is read from this table.
    m_tipTexts = tiptable::loadTipTable();
    for (int i = 0; i < ButtonCount; ++i) {
        const Id id = Id(i);
        auto *b = new ImageButton(QString::fromLatin1(kNames[i]), window);
        m_buttons[i] = b;
        // tipFor(Schedule) is -1, and value(-1) would give an empty description, so the download
        // button gets its own index.
        const int tip = id == Schedule ? kTipDownload : tipFor(id);
        accessibility::describe(b, QString::fromLatin1(kAccessibleNames[i]), m_tipTexts.value(tip));
        b->installEventFilter(this);
        // Each lambda captures its Id, so one set of handlers serves all nine buttons.
        connect(b, &ImageButton::mouseDown, this, [this, id](Qt::MouseButton button, QPoint) { onDown(id, button); });
        connect(b, &ImageButton::mouseMoved, this, [this, id](Qt::MouseButtons buttons, QPoint pos) { onMove(id, buttons, pos); });
        connect(b, &ImageButton::mouseUp, this, [this, id](Qt::MouseButton button, QPoint) { onUp(id, button); });
        connect(b, &ImageButton::clicked, this, [this, id] { onClick(id); });
    }
    // The title-bar buttons appear with the window's first activation.
    for (Id id : {Help, Minimize, Close})
        m_buttons[id]->hide();
}

QList<QWidget *> GadgetButtons::layoutControls() const
{
    return QList<QWidget *>(m_buttons.begin(), m_buttons.end());
}

void GadgetButtons::setLook(Id id, const QString &pictureName)
{
    ImageButton *b = m_buttons[id];
    b->setPictureName(pictureName);
    // An empty name gives a null pixmap, which is the released look. The picture is drawn at the
    // button's own device pixel ratio, so a button on a high-density screen gets a sharp picture.
    b->setPicture(pictureName.isEmpty() ? QPixmap() : m_art.picture(pictureName, b->devicePixelRatioF()));
    // The download button is reported unavailable only while it shows downloadDim. Its pressed and
    // released looks leave it available.
    if (id == Schedule)
        accessibility::setAvailable(b, pictureName != QLatin1String("downloadDim"));
    if (id == Start) {
        // While a search runs the button stops it, and a screen reader says so.
        const bool stops
            = pictureName == QLatin1String("cancelArt") || pictureName == QLatin1String("cancelDown");
        accessibility::describe(b, stops ? QStringLiteral("Stop") : QStringLiteral("Start"),
            m_tipTexts.value(stops ? kTipStop : tipFor(Start)));
    }
}

bool GadgetButtons::eventFilter(QObject *watched, QEvent *event)
{
    // A button reached with Tab is where the user is: the keys of the results no longer act on
    // the grid the user left.
    if (event->type() == QEvent::FocusIn)
        m_state.fFocusName = watched->objectName();
    // Focus still proceeds normally; the filter only records which button has it.
    return QObject::eventFilter(watched, event);
}

QString GadgetButtons::look(Id id) const
{
    return m_buttons[id]->pictureName();
}

void GadgetButtons::showDownloadLook(bool anyChecked)
{
    if (anyChecked)
        release(Schedule);
    else
        showDownloadDim();
}

void GadgetButtons::showTitleBarButtons()
{
    for (Id id : {Minimize, Help, Close})
        m_buttons[id]->show();
}

const char *GadgetButtons::pressedLook(Id id)
{
    static const char *const looks[ButtonCount] = {
        "newDown", "saveDown", "deleteDown", "openDown", "downloadDown",
        "startDown", "ImageHelpDown", "ImageMinimizeDown", "ImageCloseDown"};
    // Indexed by Id. For example, Schedule gives "downloadDown" and Close gives "ImageCloseDown".
    return looks[id];
}

int GadgetButtons::tipFor(Id id)
{
    // Schedule's -1 means no hover tip: onMove skips ShowTip for it.
    static const int tips[ButtonCount] = {12, 11, 10, 13, -1, 4, 9, 8, 7};
    return tips[id];
}

bool GadgetButtons::refusedWhileBusy(Id id)
{
    // The Start and title-bar buttons are never refused. While busy, the Start button is pressed
    // as Cancel instead.
    return id == New || id == Save || id == Delete || id == Open || id == Schedule;
}

void GadgetButtons::onDown(Id id, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    // The Start button takes a press whether busy or not. The two flags tell onMove and onClick
    // that the press began here and is still over the button.
    if (id == Start) {
        m_state.fStartPressed = true;
        m_state.fStartInside = true;
        setLook(Start, QLatin1String(busy() ? "cancelDown" : "startDown"));
        return;
    }
    // A refused press leaves the look unchanged, so the button never appears pressed.
    if (id == Schedule && !downloadAllowed())
        return;
    if (refusedWhileBusy(id) && busy())
        return;
    setLook(id, QLatin1String(pressedLook(id)));
}

void GadgetButtons::onMove(Id id, Qt::MouseButtons buttons, QPoint pos)
{
    const int tip = tipFor(id);
    // The tip shows on any hover, with or without a button held down.
    if (tip >= 0)
        m_tips.ShowTip(tip);
    if (!(buttons & Qt::LeftButton))
        return;
    const ImageButton *b = m_buttons[id];
    // Position is in the button's own coordinates. It is outside when past any edge of the
    // button's size.
    const bool outside = pos.x() < 0 || pos.y() < 0 || pos.x() > b->width() || pos.y() > b->height();

    if (id == Start) {
        // Moves over Start from a press that began elsewhere change nothing.
        if (!m_state.fStartPressed)
            return;
        // Dragging off shows the look for when nothing is pressed: Cancel while busy, Start
        // otherwise. Dragging back on presses the button again.
        if (outside) {
            if (busy())
                showStartRunning();
            else
                release(Start);
            m_state.fStartInside = false;
        } else {
            setLook(Start, QLatin1String(busy() ? "cancelDown" : "startDown"));
            m_state.fStartInside = true;
        }
        return;
    }
    if (id == Schedule && !downloadAllowed())
        return;
    if (refusedWhileBusy(id) && busy())
        return;
    // Ordinary buttons follow the same press-and-drag-off rule without keeping any state.
    if (outside)
        release(id);
    else
        setLook(id, QLatin1String(pressedLook(id)));
}

void GadgetButtons::onUp(Id id, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (id == Start) {
        // While a search runs the button must keep reading as Cancel, or a press dragged off
        // would leave a Start button over a running search.
        if (busy() && !m_state.fStartInside)
            showStartRunning();
        else
            release(Start);
        return;
    }
    if (id == Schedule && !downloadAllowed())
        return;
    if (refusedWhileBusy(id) && busy())
        return;
    // Save, Open and Delete keep their pressed look after the release. Only the other two of these
    // three are released.
    switch (id) {
    // These three stay pressed while their panel is open; pressing one lets the others go.
    case Save:
        release(Delete);
        release(Open);
        break;
    case Open:
        release(Delete);
        release(Save);
        break;
    case Delete:
        release(Open);
        release(Save);
        break;
    default:
        release(id);
        break;
    }
}

void GadgetButtons::onClick(Id id)
{
    switch (id) {
    case Start: {
        // The flags are cleared before emitting, so a handler that starts or stops a search sees
        // no press in progress.
        const bool inside = m_state.fStartInside;
        m_state.fStartPressed = false;
        m_state.fStartInside = false;
        // The receiver gets busy so it can tell whether this click should start a search or cancel
        // one.
        if (inside)
            emit startClicked(busy());
        return;
    }
    case Schedule:
        // Checked again here, because the marks or the busy state may have changed since the
        // press.
        if (downloadAllowed())
            emit downloadClicked();
        return;
    case Help:
        emit helpClicked();
        return;
    case Minimize:
        emit minimizeClicked();
        return;
    case Close:
        emit closeClicked();
        return;
    default:
        break;
    }
    // The four file buttons emit nothing while busy. The title-bar buttons above are never
    // blocked.
    if (busy())
        return;
    switch (id) {
    case New:
        emit newClicked();
        break;
    case Save:
        emit saveClicked();
        break;
    case Delete:
        emit deleteClicked();
        break;
    case Open:
        emit openClicked();
        break;
    default:
        break;
    }
}
