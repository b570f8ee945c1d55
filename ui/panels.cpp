// Panels of the window: their controls, and showing and hiding them with their companions.
#include "ui/panels.h"

#include "search/searchtype.h"
#include "ui/accessibility.h"
#include "ui/artwork.h"
#include "ui/buttons.h"
#include "ui/imagebutton.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QtMath>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The %1 is the panel's object name, so the border and rounded corners apply to the panel frame
// itself and not to frames inside it, such as the Shape frames; any label inside gets green text
// on a transparent ground.
const char *const kPanelStyle =
    "QFrame#%1 { background: black; border: 1px solid rgb(0,160,40); border-radius: 6px; }"
    "QLabel { color: rgb(0,255,0); background: transparent; border: none; }";

QFrame *makePanel(QWidget *parent, const char *name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setStyleSheet(QString::fromLatin1(kPanelStyle).arg(QString::fromLatin1(name)));
    // Panels start hidden; setPanelVisible() shows them with their companions.
    f->hide();
    return f;
}

QLabel *makeLabel(QWidget *parent, const char *name, const char *caption, bool centred = false)
{
    auto *l = new QLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    // Some of these show a page's words (the engine's name): text, never markup.
    l->setTextFormat(Qt::PlainText);
    // Every caption shares 9-point Arial; centred is used for the captions laid over panel
    // buttons.
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    l->setFont(font);
    if (centred)
        l->setAlignment(Qt::AlignCenter);
    return l;
}

// A transparent picture of size window pixels, in the pixels of the screen showing it.
QPixmap blankFor(QSize size, qreal dpr)
{
    // The device size is rounded up: at a ratio of 1.5, a 55 by 22 picture is 83 by 33 device
    // pixels. With the ratio set, painters still draw in window pixels.
    QPixmap pm(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

QPixmap panelButtonPicture(QSize size, qreal dpr)
{
    QPixmap pm = blankFor(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0, 96, 30));
    g.setColorAt(1, QColor(0, 40, 12));
    p.setPen(QPen(QColor(0, 200, 60), 1));
    p.setBrush(g);
    // The half-pixel inset, with one pixel less width and height, puts the one-pixel outline on
    // whole pixels inside the picture instead of half cut off at its edge.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 5, 5);
    return pm;
}

// A panel button: an image with its caption label over it.
GadgetPanels::PanelButton makePanelButton(
    QWidget *parent, const char *image, const char *label, const char *caption, const char *description)
{
    auto *b = new ImageButton(QString::fromLatin1(image), parent);
    // Starts at 55 by 22 window pixels in the parent's ratio; setPicture() grows the button to at
    // least that size, and the resize filter below redraws the picture once the layout gives the
    // button its place.
    b->setPicture(panelButtonPicture(QSize(55, 22), parent->devicePixelRatioF()));
    b->setCursor(Qt::PointingHandCursor);
    QLabel *l = makeLabel(parent, label, caption, true);
    l->setCursor(Qt::PointingHandCursor);
    // The button is named by its caption, which the flows change ("open" or "delete").
    l->setBuddy(b);
    b->setAccessibleDescription(QString::fromLatin1(description));
    // Both widgets are returned so the layout can place the image and its caption under their own
    // design entries.
    return {b, l};
}

// The engine logo over the results: a globe and the word "engine", a link to the search engine.
QPixmap engineLogoPicture(QSize size, qreal dpr)
{
    QPixmap pm = blankFor(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 200, 60), 1));
    p.setBrush(QColor(0, 40, 12));
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, 4);
    // The globe leaves 3 pixels above and below and sits 4 pixels from the left: at a height of
    // 18, r is 6 and the centre is 10 pixels in.
    const qreal r = (size.height() - 6) / 2.0;
    const QPointF c(4 + r, size.height() / 2.0);
    p.setPen(QPen(QColor(0, 255, 0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    // A narrower ellipse inside the circle and the horizontal line through the centre draw the
    // globe's meridian and equator.
    p.drawEllipse(c, r / 2.5, r);
    p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(size.height() - 6);
    font.setBold(true);
    p.setFont(font);
    // The word starts 3 pixels right of the globe and its box ends 2 pixels short of the right
    // edge, centred vertically.
    p.drawText(QRectF(c.x() + r + 3, 0, size.width() - (c.x() + r + 5), size.height()),
        Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("engine"));
    return pm;
}

// A text of the bad-results panel. The page's message carries a server's words: never markup.
QLabel *makeBadResultsLabel(QFrame *panel, const char *name, const QString &text)
{
    auto *label = new QLabel(text, panel);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgb(0,255,0); background: transparent; }"));
    // Each label is appended to the panel's box layout, so the call order sets the order from top
    // to bottom; the panel needs its layout before the first call.
    panel->layout()->addWidget(label);
    return label;
}

QFrame *makeShape(QWidget *parent, const char *name)
{
    auto *s = new QFrame(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid rgb(0,128,0); border-radius: 3px; background: transparent; }")
                         .arg(QString::fromLatin1(name)));
    // Shapes are only outlines; the mouse passes through them to the list and buttons of the
    // choose panel.
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    return s;
}

} // namespace

// Shown under the error text only when nothing matched, as showBadResults() decides.
const QString GadgetPanels::kFewerHintText = QStringLiteral("- with fewer search words");
const QString GadgetPanels::kOpHintText = QStringLiteral("- looking for any of the words");

GadgetPanels::GadgetPanels(QWidget *window, const QPixmap &skin, GadgetState &state,
                           GadgetButtons &buttons, BusyProbe isBusy, QObject *parent)
    : QObject(parent), m_window(window), m_state(state), m_buttons(buttons), m_isBusy(std::move(isBusy))
{

    m_windowBottom = new QLabel(window);
    m_windowBottom->setObjectName(QStringLiteral("windowBottom"));
    // Without a skin the stock picture is used, otherwise one rendered from the skin. The fixed
    // size set next is kept, because place() does not resize a PictureImage that already has a
    // size.
    m_windowBottom->setPixmap(skin.isNull() ? artwork::picture(QStringLiteral("windowBottom"))
                                             : artwork::renderWindowBottom(skin));
    m_windowBottom->resize(artwork::kWindowBottomSize);
    m_windowBottom->hide();

    m_stripeHider = new QLabel(window);
    m_stripeHider->setObjectName(QStringLiteral("stripeHider"));
    m_stripeHider->setPixmap(artwork::picture(QStringLiteral("stripeHider"), window->devicePixelRatioF()));
    m_stripeHider->hide();

    // The grid's stand-in until the results folder supplies the real one.
    auto *stand = new QFrame(window);
    // The name must match the design entry "results" for the layout to place it.
    stand->setObjectName(QStringLiteral("results"));
    stand->setStyleSheet(QStringLiteral("QFrame#results { background: black; }"));
    stand->hide();
    m_results = stand;

    m_resultsHeader = new QFrame(window);
    m_resultsHeader->setObjectName(QStringLiteral("resultsHeader"));
    m_resultsHeader->setStyleSheet(QStringLiteral(
        "QFrame#resultsHeader { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgb(0,70,22), stop:1 rgb(0,28,8));"
        " border: 1px solid rgb(0,150,40); border-radius: 4px; }"
        "QLabel { color: rgb(0,255,0); background: transparent; border: none; }"));
    m_resultsHeader->hide();
    m_enginLink = new ImageButton(QStringLiteral("enginLink"), m_resultsHeader);
    m_enginLink->setPicture(engineLogoPicture(kEngineLogoSize, window->devicePixelRatioF()));
    m_enginLink->setCursor(Qt::PointingHandCursor);
    accessibility::setRole(m_enginLink, QAccessible::Link);
    accessibility::describe(m_enginLink, QStringLiteral("search engine"),
        QStringLiteral("Click here to open the search engine on the world wide web"));
    // The filter records in the shared state when the link gets the focus; see eventFilter().
    m_enginLink->installEventFilter(this);
    m_enginLink->hide();
    m_headerLabel = makeLabel(m_resultsHeader, "headerLabel", "");
    m_headerLabel->hide();

    m_resultsFooter = new QFrame(window);
    m_resultsFooter->setObjectName(QStringLiteral("resultsFooter"));
    m_resultsFooter->setStyleSheet(QStringLiteral(
        "QFrame#resultsFooter { background: rgb(0,48,14); border: 1px solid rgb(0,150,40); border-radius: 4px; }"));
    m_resultsFooter->hide();
    m_tickerMember = new QLabel(m_resultsFooter);
    m_tickerMember->setObjectName(QStringLiteral("tickerMember"));
    // Plain text, so a message shows exactly as passed to it.
    m_tickerMember->setTextFormat(Qt::PlainText);
    QFont tickerFont(QStringLiteral("Arial"));
    tickerFont.setPointSize(9);
    tickerFont.setBold(true);
    m_tickerMember->setFont(tickerFont);
    m_tickerMember->setAlignment(Qt::AlignCenter);
    m_tickerMember->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgb(0,100,0); }"));
    // A screen reader hears the strip's messages as they come, named by their text.
    accessibility::setRole(m_tickerMember, QAccessible::StatusBar);
    m_tickerMember->setAccessibleDescription(QStringLiteral("message strip"));
    m_tickerMember->hide();

    m_badResults = makePanel(window, "badResults");
    auto *badBox = new QVBoxLayout(m_badResults);
    // Under the box layout, errorString and the two hints are stacked in creation order; the
    // stretch added after them holds them at the top of the panel.
    badBox->setContentsMargins(12, 8, 12, 8);
    m_errorString = makeBadResultsLabel(m_badResults, "errorString", QString());
    m_fewerHint = makeBadResultsLabel(m_badResults, "fewerHint", kFewerHintText);
    m_opHint = makeBadResultsLabel(m_badResults, "opHint", kOpHintText);
    badBox->addStretch(1);

    m_chooseBox = makePanel(window, "chooseBox");
    QFrame *shape1 = makeShape(m_chooseBox, "Shape1");
    m_chooseDialogCaption = makeLabel(m_chooseBox, "chooseDialogCaption", "Choose a saved search...");
    m_chooseDialogCaption->hide();
    QFrame *shape2 = makeShape(m_chooseBox, "Shape2");
    // One column with both headers hidden; stretching the last section makes that column fill the
    // list's width, and a selection is always one whole row.
    m_fileList = new QTableWidget(0, 1, m_chooseBox);
    m_fileList->setObjectName(QStringLiteral("fileList"));
    m_fileList->horizontalHeader()->hide();
    m_fileList->verticalHeader()->hide();
    m_fileList->horizontalHeader()->setStretchLastSection(true);
    m_fileList->setShowGrid(false);
    m_fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the list for the panel's buttons; the arrows choose.
    m_fileList->setTabKeyNavigation(false);
    m_fileList->setAccessibleName(QStringLiteral("saved searches"));
    m_fileList->setAccessibleDescription(
        QStringLiteral("Choose a saved search with the arrow keys; Enter opens or deletes it"));
    m_chooseBox->setAccessibleName(QStringLiteral("Choose a saved search"));
    m_fileList->setStyleSheet(QStringLiteral(
        "QTableWidget { background: black; color: rgb(0,255,0); border: none;"
        " selection-background-color: rgb(0,128,0); selection-color: white; }"));
    QFrame *shape3 = makeShape(m_chooseBox, "Shape3");
    m_screenOK
        = makePanelButton(m_chooseBox, "screenOK", "screenOKlbl", "open", "Open or delete the chosen search");
    m_screenCancel = makePanelButton(
        m_chooseBox, "screenCancel", "screenCancelLbl", "cancel", "Close the list of saved searches");

    m_saveBox = makePanel(window, "saveBox");
    QLabel *label4 = makeLabel(m_saveBox, "Label4", "Enter a name for the results...");
    // The name field shows through Label4, whose buddy it is; the save and cancel buttons follow.
    m_findName = new QLineEdit(m_saveBox);
    m_findName->setObjectName(QStringLiteral("findName"));
    m_findName->setStyleSheet(QStringLiteral(
        "QLineEdit { background: black; color: rgb(0,255,0); border: none;"
        " border-bottom: 1px solid rgb(0,255,0); selection-background-color: rgb(0,128,0); }"));
    label4->setBuddy(m_findName);
    m_saveBox->setAccessibleName(QStringLiteral("Save the search"));
    m_findName->setAccessibleDescription(QStringLiteral("Name this search so it can be saved to disk"));
    m_screenSave = makePanelButton(
        m_saveBox, "screenSave", "screenSaveLbl", "save", "Save the results under this name");
    m_saveCancel
        = makePanelButton(m_saveBox, "saveCancel", "saveCancelLbl", "cancel", "Close without saving");

    m_replaceBox = makePanel(window, "replaceBox");
    QLabel *label1 = makeLabel(m_replaceBox, "Label1", "A search already exits with this name!");
    QLabel *label12 = makeLabel(m_replaceBox, "Label12", "Replace the original?");
    m_replaceOK = makePanelButton(
        m_replaceBox, "Image3", "Label7", "replace", "Replace the saved search of this name");
    m_replaceCancel
        = makePanelButton(m_replaceBox, "Image1", "Label2", "cancel", "Keep the saved search of this name");
    // The question takes the focus: Enter replaces, Escape keeps the original.
    accessibility::setRole(m_replaceBox, QAccessible::AlertMessage);
    accessibility::describe(m_replaceBox, label1->text() + QLatin1Char(' ') + label12->text(),
        QStringLiteral("Enter replaces the original, Escape keeps it"));

    // A panel button's picture is as large as the place the layout gives it, so that its caption
    // sits in the middle of what the user sees as the button.
    for (const PanelButton &b :
        { m_screenOK, m_screenCancel, m_screenSave, m_saveCancel, m_replaceOK, m_replaceCancel })
        b.image->installEventFilter(this);

    // Each object name here has a design table entry. errorString and the hints are left out
    // because the bad-results panel's box layout places them.
    m_layoutControls = {m_windowBottom, m_stripeHider, m_results, m_resultsHeader, m_enginLink, m_headerLabel,
        m_resultsFooter, m_tickerMember, m_badResults, m_chooseBox, shape1, m_chooseDialogCaption, shape2,
        m_fileList, shape3, m_screenOK.image, m_screenOK.caption, m_screenCancel.image, m_screenCancel.caption,
        m_saveBox, label4, m_findName, m_screenSave.image, m_screenSave.caption, m_saveCancel.image,
        m_saveCancel.caption, m_replaceBox, label1, label12, m_replaceOK.image, m_replaceOK.caption,
        m_replaceCancel.image, m_replaceCancel.caption};
}

void GadgetPanels::setResultsWidget(QWidget *grid)
{
    // A null grid or the one already shown is ignored.
    if (!grid || grid == m_results)
        return;
    const QRect where = m_results->geometry();
    QWidget *old = m_results;
    grid->setParent(m_window);
    grid->setObjectName(QStringLiteral("results"));
    grid->setGeometry(where);
    // isHidden() rather than isVisible() carries over an explicit hide even while the window
    // itself is not shown. The new grid keeps the old one's place and stays beneath the footer.
    grid->setVisible(!old->isHidden());
    grid->stackUnder(m_resultsFooter);
    m_results = grid;
    // Deletion waits for the event loop; clearing the name meanwhile keeps a search by the name
    // "results" from finding the old widget.
    old->deleteLater();
    old->setObjectName(QString());
}

void GadgetPanels::setPanelVisible(QWidget *control, bool visible)
{
    if (!control)
        return;
    const QString name = control->objectName();
    if (control == m_results) {
        // The header, its logo and label, and the footer follow the results; the window bottom is
        // repainted as well.
        for (QWidget *w : {static_cast<QWidget *>(m_enginLink), static_cast<QWidget *>(m_headerLabel),
                           static_cast<QWidget *>(m_resultsHeader), static_cast<QWidget *>(m_resultsFooter)})
            w->setVisible(visible);
        m_windowBottom->update();
    } else if (control == m_saveBox) {
        // Closing the save panel lets the Save button return to its released look.
        if (!visible)
            m_buttons.release(GadgetButtons::Save);
    } else if (control == m_chooseBox) {
        m_chooseDialogCaption->setVisible(visible);
    } else if (control == m_tickerMember) {
        // The footer serves both the results and the message strip, so hiding the strip hides it
        // only when the results are hidden too.
        if (visible)
            m_resultsFooter->setVisible(true);
        else if (m_results->isHidden())
            m_resultsFooter->setVisible(false);
    }
    control->setVisible(visible);
    // Raising a shown control above its siblings lets a panel cover whatever overlaps it.
    if (visible)
        control->raise();
}

void GadgetPanels::hideMessageStrip()
{
    setPanelVisible(m_tickerMember, false);
    m_tickerMember->update();
}

void GadgetPanels::showChoosePanel()
{
    hideMessageStrip();
    setPanelVisible(m_chooseBox, true);
    m_state.fChooseOpen = true;
    // The list takes the focus at once, so the arrow keys choose without a click.
    m_fileList->setFocus();
}

void GadgetPanels::closeChoosePanel(std::optional<bool> keepResultsHidden)
{
    hideMessageStrip();
    setPanelVisible(m_chooseBox, false);
    m_state.fChooseOpen = false;
    // The results come back only when keepResultsHidden is not given and the state says they are
    // valid or on display.
    if (!keepResultsHidden && (m_state.fResultsValid || m_state.fResultsOnDisplay))
        setPanelVisible(m_results, true);
}

void GadgetPanels::setChooseCaption(const QString &text)
{
    m_chooseDialogCaption->setText(text);
}

void GadgetPanels::cancelTransientPanels()
{
    if (!m_tickerMember->isHidden())
        hideMessageStrip();
    setPanelVisible(m_badResults, false);
    // The choose panel serves both open and delete, so closing it clears both mode flags and
    // releases both buttons.
    if (m_state.fChooseOpen) {
        closeChoosePanel();
        m_state.fDeleting = false;
        m_state.fOpening = false;
        m_buttons.release(GadgetButtons::Open);
        m_buttons.release(GadgetButtons::Delete);
    }
    // The save panel is hidden through setPanelVisible() so the Save button is released with it.
    if (!m_saveBox->isHidden())
        setPanelVisible(m_saveBox, false);
}

void GadgetPanels::showResults(bool visible)
{
    setPanelVisible(m_results, visible);
}

void GadgetPanels::showBadResults(const QString &text, bool nothingMatched)
{
    // Only a type searched by words has the choice of any words to offer.
    const std::optional<SearchType> type = searchTypeAt(m_state.fCurrentType);
    // A type that searchTypeAt() cannot find counts as one searched by words.
    const bool wordChoice = !type || searchTypeRow(*type).panel == 0;
    m_fewerHint->setVisible(nothingMatched);
    // With nothing matched on a word search that matches all words, both hints show; if it already
    // matches any words, only the fewer-words hint shows; with a server error, neither.
    m_opHint->setVisible(nothingMatched && wordChoice && m_state.fOptions.matching != Matching::AnyWords);
    m_errorString->setText(text);
    setPanelVisible(m_badResults, true);
    // The panel shares the results' place, so the grid and its header and footer are hidden behind
    // it.
    setPanelVisible(m_results, false);
}

void GadgetPanels::setEngineLabel(const QString &text)
{
    m_headerLabel->setText(text);
}

bool GadgetPanels::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        for (const PanelButton &b :
            { m_screenOK, m_screenCancel, m_screenSave, m_saveCancel, m_replaceOK, m_replaceCancel }) {
            // The picture is redrawn only when its size differs from the button's, so setPicture()
            // from here never starts another resize: at a ratio of 1.5, 55 by 22 is stored as 83
            // by 33 and reads back as 55 by 22.
            if (watched == b.image && b.image->picture().deviceIndependentSize().toSize() != b.image->size())
                b.image->setPicture(panelButtonPicture(b.image->size(), b.image->devicePixelRatioF()));
        }
    }
    // The engine link reached with Tab: the keys of the results no longer act on the grid.
    if (watched == m_enginLink && event->type() == QEvent::FocusIn)
        m_state.fFocusName = m_enginLink->objectName();
    // Every event still goes on to its target; the filter only watches.
    return QObject::eventFilter(watched, event);
}
