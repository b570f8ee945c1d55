// The gadget's menu and the settings window it leads to.
#include "app/gadgetmenu.h"

#include "app/desktoplinks.h"
#include "app/searchgadget.h"
#include "downloader/downloadersetup.h"
#include "platform/programinfo.h"
#include "settings/moxabelregistry.h"
#include "ui/settings/settingswindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

// Settings, help and quit only re-emit as signals, so the wiring decides what they do. About is
// handled here. The filters on the strip and on the gadget route right-clicks to the menu.
GadgetMenu::GadgetMenu(SearchGadget &gadget, DesktopLinks &links, QObject *parent)
    : QObject(parent)
    , m_gadget(gadget)
    , m_links(links)
{
    // The menu is parented to the gadget so it pops up over it. The destructor still deletes it
    // explicitly, and that also removes it from the gadget's children.
    m_menu = new QMenu(&gadget);
    m_menu->setObjectName(QStringLiteral("gadgetMenu"));
    m_menu->setAccessibleName(QStringLiteral("Trawlix menu"));
    // The gadget's colours: green on the dark skin.
    m_menu->setStyleSheet(QStringLiteral(
        "QMenu { background: #0c1014; color: #3cf05a; border: 1px solid #2a8a40; padding: 2px; }"
        "QMenu::item { padding: 4px 22px; }"
        "QMenu::item:selected { background: #1f6a30; color: #d8ffe0; }"
        "QMenu::separator { height: 1px; background: #1f6a30; margin: 3px 6px; }"));
    m_settingsAction = m_menu->addAction(QStringLiteral("Settings\u2026"));
    m_settingsAction->setObjectName(QStringLiteral("mnuSettings"));
    m_helpAction = m_menu->addAction(QStringLiteral("Help"));
    m_helpAction->setObjectName(QStringLiteral("mnuHelp"));
    m_aboutAction = m_menu->addAction(QStringLiteral("About Trawlix"));
    m_aboutAction->setObjectName(QStringLiteral("mnuAbout"));
    m_menu->addSeparator();
    m_quitAction = m_menu->addAction(QStringLiteral("Quit"));
    m_quitAction->setObjectName(QStringLiteral("mnuQuit"));
    // triggered carries a bool, and the argument-less signals simply drop it.
    connect(m_settingsAction, &QAction::triggered, this, &GadgetMenu::settingsRequested);
    connect(m_helpAction, &QAction::triggered, this, &GadgetMenu::helpRequested);
    connect(m_aboutAction, &QAction::triggered, this, &GadgetMenu::showAbout);
    connect(m_quitAction, &QAction::triggered, this, &GadgetMenu::quitRequested);

    // The strip takes the clicks on the title bar; the window itself those that reach its skin.
    links.dragStrip()->installEventFilter(this);
    // Context-menu events that reach the gadget carry positions in its own coordinates. These are
    // the same coordinates as the strip's geometry, which is what eventFilter compares against.
    gadget.installEventFilter(this);
}

// The filters are removed because the strip and the gadget may outlive this object. The QPointer
// members are null if the gadget has already deleted those windows, and deleting null does
// nothing.
GadgetMenu::~GadgetMenu()
{
    if (m_links.dragStrip())
        m_links.dragStrip()->removeEventFilter(this);
    m_gadget.removeEventFilter(this);
    delete m_settings;
    delete m_about;
    delete m_menu;
}

// The store and the install folder are lambdas, read each time the window asks. The dial-up
// service is a pointer into the links, and the default download folder is read once. The saved
// connection is made once because it lives inside the creation branch. If the gadget deletes the
// window, the QPointer goes null and the next call builds a fresh one.
SettingsWindow &GadgetMenu::settingsWindow()
{
    // Made when first wanted: most starts never open it.
    if (!m_settings) {
        SettingsWindow::Sources sources;
        SearchGadget &gadget = m_gadget;
        // The explicit reference return type keeps the lambda from returning a copy of the store,
        // which plain deduction would do.
        sources.store = [&gadget]() -> MoxabelRegistry & { return gadget.settings().fRegistry(); };
        sources.installFolder = [&gadget] { return gadget.state().fPathToDog; };
        sources.dialup = &m_links.dialupService();
        sources.defaultDownloadFolder = downloader::DownloaderSetup::defaultDownloadFolder();
        m_settings = new SettingsWindow(std::move(sources), &m_gadget);
        connect(m_settings, &SettingsWindow::saved, this, &GadgetMenu::settingsSaved);
    }
    return *m_settings;
}

void GadgetMenu::openSettings()
{
    settingsWindow().openWindow();
}

// Without a strip the rectangle is empty, contains no point, and so every right-click on the
// gadget is passed on.
QRect GadgetMenu::titleBar() const
{
    const QLabel *strip = m_links.dragStrip();
    return strip ? strip->geometry() : QRect();
}

bool GadgetMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Any other event returns false and goes on unchanged.
    if (event->type() != QEvent::ContextMenu)
        return false;
    const auto *e = static_cast<QContextMenuEvent *>(event);
    // Any other place of the window (a field, the grid) keeps its own menu or none.
    if (watched == &m_gadget && !titleBar().contains(e->pos()))
        return false;
    popupAt(e->globalPos());
    // Returning true consumes the event, so neither the strip nor the gadget acts on it as well.
    return true;
}

void GadgetMenu::popupAt(const QPoint &globalPos)
{
    m_menu->popup(globalPos);
}

void GadgetMenu::popupFromKeyboard()
{
    // The menu is anchored 8 pixels in from the bar's left end, on its last row, since
    // QRect::bottom() is top + height - 1. With no strip the rectangle is empty and the point
    // becomes (8, -1), just above the gadget's top-left corner.
    const QRect bar = titleBar();
    m_menu->popup(m_gadget.mapToGlobal(QPoint(bar.left() + 8, bar.bottom())));
    // Settings is highlighted so that arrow keys and Enter work at once without a mouse.
    m_menu->setActiveAction(m_settingsAction);
}

namespace {

// A line of the about box; paths and texts from the machine are shown as they are.
QLabel *aboutLine(QWidget *box, const char *name, const QString &text, const char *style)
{
    auto *label = new QLabel(text, box);
    label->setObjectName(QLatin1String(name));
    // Plain text keeps paths containing "<" or "&" from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    // The "look" property is what the box's QLabel[look="..."] style selectors match.
    label->setProperty("look", QLatin1String(style));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

QDialog *GadgetMenu::makeAboutBox()
{
    // The box is a child of the gadget and is kept after Close, which only hides it. Its paths and
    // version are read here, once, so a later change of folders is not shown again.
    auto *box = new QDialog(&m_gadget);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setWindowTitle(QStringLiteral("About Trawlix"));
    // The gadget's look: green on its dark screens, in its own face.
    box->setStyleSheet(QStringLiteral(
        "QDialog#aboutBox { background: #0c1014; border: 1px solid #2a8a40; }"
        "QLabel { color: #3cf05a; background: transparent; font-family: 'DejaVu Sans'; font-size: 9pt; }"
        "QLabel[look=\"name\"] { font-size: 20pt; font-style: italic; font-weight: bold; }"
        "QLabel[look=\"heading\"] { color: #9fb0c8; }"
        "QLabel[look=\"path\"] { color: #d8ffe0; font-family: 'DejaVu Sans Mono'; }"
        "QPushButton { color: #d8ffe0; background: #1f6a30; border: 1px solid #3cf05a; border-radius: 4px;"
        " padding: 3px 18px; font-family: 'DejaVu Sans'; font-size: 9pt; }"
        "QPushButton:focus { border: 1px dotted #d8ffe0; }"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(3);
    layout->setSizeConstraint(QLayout::SetFixedSize); // as large as its lines, never cut
    const GadgetState &state = m_gadget.state();
    layout->addWidget(aboutLine(box, "aboutName", QStringLiteral("Trawlix"), "name"));
    layout->addWidget(
        aboutLine(box, "aboutVersion", QStringLiteral("Version %1").arg(platform::programVersion()), "text"));
    layout->addWidget(aboutLine(box, "aboutWhat",
        QStringLiteral("A desktop search gadget: the web, news, people, software, stocks,\n"
                       "product reviews, kids' sites and headlines from one small window."),
        "text"));
    layout->addSpacing(6);
    layout->addWidget(aboutLine(box, "aboutFilesHeading", QStringLiteral("Where its files live"), "heading"));
    layout->addWidget(
        aboutLine(box, "aboutFolderLabel", QStringLiteral("Saved searches and the mirror list:"), "text"));
    layout->addWidget(aboutLine(box, "aboutFolder", QDir::toNativeSeparators(state.fPathToDog), "path"));
    layout->addWidget(aboutLine(box, "aboutSettingsLabel", QStringLiteral("Settings:"), "text"));
    layout->addWidget(aboutLine(box, "aboutSettings",
        QDir::toNativeSeparators(MoxabelRegistry::Locations::fromSystem().userHive), "path"));
    layout->addWidget(
        aboutLine(box, "aboutDownloadsLabel", QStringLiteral("Pages saved by the downloader:"), "text"));
    layout->addWidget(aboutLine(box, "aboutDownloads",
        QDir::toNativeSeparators(downloader::DownloaderSetup::fromSystem().downloadFolder), "path"));
    layout->addSpacing(6);
    layout->addWidget(aboutLine(box, "aboutLicenceHeading", QStringLiteral("Licence"), "heading"));
    layout->addWidget(aboutLine(box, "aboutLicence",
        QStringLiteral("Not published yet: all rights reserved by the Trawlix developers."), "text"));
    auto *close = new QPushButton(QStringLiteral("Close"), box);
    close->setObjectName(QStringLiteral("aboutClose"));
    // As the default button, Close takes Enter, and accept() hides the box without deleting it.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, box, &QDialog::accept);
    layout->addSpacing(8);
    layout->addWidget(close, 0, Qt::AlignRight);
    return box;
}

void GadgetMenu::showAbout()
{
    // The first call builds the box and later calls reuse it.
    if (!m_about)
        m_about = makeAboutBox();
    // The box is non-modal. raise and activateWindow bring an already open box to the front.
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}
