// The gadget's menu and the settings window it leads to.
#include "app/gadgetmenu.h"

#include "app/desktoplinks.h"
#include "app/searchgadget.h"
#include "downloader/downloadersetup.h"
#include "platform/programinfo.h"
#include "ui/settings/settingswindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

GadgetMenu::GadgetMenu(SearchGadget &gadget, DesktopLinks &links, QObject *parent)
    : QObject(parent)
    , m_gadget(gadget)
    , m_links(links)
{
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
    connect(m_settingsAction, &QAction::triggered, this, &GadgetMenu::settingsRequested);
    connect(m_helpAction, &QAction::triggered, this, &GadgetMenu::helpRequested);
    connect(m_aboutAction, &QAction::triggered, this, &GadgetMenu::showAbout);
    connect(m_quitAction, &QAction::triggered, this, &GadgetMenu::quitRequested);

    SettingsWindow::Sources sources;
    sources.store = [&gadget]() -> MoxabelRegistry & { return gadget.settings().fRegistry(); };
    sources.installFolder = [&gadget] { return gadget.state().fPathToDog; };
    sources.dialup = &links.dialupService();
    sources.defaultDownloadFolder = downloader::DownloaderSetup::defaultDownloadFolder();
    m_settings = new SettingsWindow(std::move(sources), &gadget);

    // The strip takes the clicks on the title bar; the window itself those that reach its skin.
    links.dragStrip()->installEventFilter(this);
    gadget.installEventFilter(this);
}

GadgetMenu::~GadgetMenu()
{
    if (m_links.dragStrip())
        m_links.dragStrip()->removeEventFilter(this);
    m_gadget.removeEventFilter(this);
    delete m_settings;
    delete m_about;
    delete m_menu;
}

SettingsWindow &GadgetMenu::settingsWindow()
{
    return *m_settings;
}

QRect GadgetMenu::titleBar() const
{
    const QLabel *strip = m_links.dragStrip();
    return strip ? strip->geometry() : QRect();
}

bool GadgetMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    const auto *e = static_cast<QContextMenuEvent *>(event);
    // Any other place of the window (a field, the grid) keeps its own menu or none.
    if (watched == &m_gadget && !titleBar().contains(e->pos()))
        return false;
    popupAt(e->globalPos());
    return true;
}

void GadgetMenu::popupAt(const QPoint &globalPos)
{
    m_menu->popup(globalPos);
}

void GadgetMenu::popupFromKeyboard()
{
    const QRect bar = titleBar();
    m_menu->popup(m_gadget.mapToGlobal(QPoint(bar.left() + 8, bar.bottom())));
    m_menu->setActiveAction(m_settingsAction);
}

void GadgetMenu::showAbout()
{
    if (!m_about) {
        m_about = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Trawlix"),
            QStringLiteral("Trawlix %1\nA desktop search gadget.").arg(platform::programVersion()),
            QMessageBox::Ok, &m_gadget);
        m_about->setObjectName(QStringLiteral("aboutBox"));
        m_about->setTextFormat(Qt::PlainText);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}
