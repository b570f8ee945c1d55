// The main window's life: assembling the parts, load, first activation, keys, exit.
#include "app/searchgadget.h"

#include "platform/desktopopen.h"
#include "platform/paths.h"
#include "platform/programinfo.h"
#include "platform/windowing.h"
#include "ui/buttons.h"
#include "ui/imagebutton.h"
#include "ui/messagestrip.h"
#include "ui/panels.h"
#include "ui/tipline.h"
#include "ui/twips.h"
#include "ui/windowshape.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcApp, "trawlix.app")

SearchGadget::Environment SearchGadget::Environment::fromScreens()
{
    Environment env;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        env.twipsPerPixel = twips::twipsPerPixelForDpi(screen->logicalDotsPerInchX());
        env.primaryScreen = screen->geometry();
        env.virtualDesktop = screen->virtualGeometry();
    } else {
        env.primaryScreen = env.virtualDesktop = QRect(0, 0, 1024, 768);
    }
    return env;
}

SearchGadget::SearchGadget(const Environment &env, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_env(env)
    , m_skin(artwork::picture(QStringLiteral("skin"), devicePixelRatioF()))
    , m_layout(this, m_state)
    , m_settings(env.twipsPerPixel)
{
    setObjectName(QStringLiteral("searchGadget"));
    setWindowTitle(QStringLiteral("Trawlix"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A Wayland window's mask only limits where it takes input: what lies outside the outline
    // must be transparent pixels for the window to look cut out.
    if (!platform::windowsPlaceThemselves())
        setAttribute(Qt::WA_TranslucentBackground);

    const BusyProbe busy = [this] { return m_transfer.isBusy(); };
    m_tips = new TipLine(this, busy, this);
    m_buttons = new GadgetButtons(this, m_state, m_art, *m_tips, busy, this);
    m_panels = new GadgetPanels(this, m_skin, m_state, *m_buttons, busy, this);
    m_ticker = new MessageStrip(*m_panels, this);
    m_layout.bindControls(m_panels->layoutControls() + m_buttons->layoutControls()
        + QList<QWidget *> {m_tips->tipText()});

    connect(m_buttons, &GadgetButtons::closeClicked, this, &SearchGadget::exitGadget);
    connect(m_buttons, &GadgetButtons::minimizeClicked, this, &QWidget::showMinimized);
    connect(m_buttons, &GadgetButtons::helpClicked, this, &SearchGadget::showHelp);
    m_keys.setHandler(KeyCommand::Exit, [this](Qt::Key) {
        exitGadget();
        return true;
    });

    // Every key of the window passes the dispatcher before the focused control sees it.
    qApp->installEventFilter(this);

    m_inBack.setObjectName(QStringLiteral("inBack"));
    m_inBack.setInterval(500);
    connect(&m_inBack, &QTimer::timeout, this, &SearchGadget::watchBackground);
    m_inBack.start();
}

SearchGadget::~SearchGadget() = default;

void SearchGadget::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_state.twipsPerPixel = m_env.twipsPerPixel;
    m_layout.placeAll();
    if (m_state.twipsPerPixel != twips::kDesignTwipsPerPixel)
        m_layout.rescaleLayout();
    // The form's controls are made before the display is read; they follow it like the rest.
    emit scaleRead(m_state.twipsPerPixel);
    if (twips::isCompactScreen(m_env.primaryScreen.height())) {
        m_panels->windowBottom()->show();
        m_layout.applyCompactLayout();
        m_state.fPageRows = 3;
    } else {
        m_state.fPageRows = 5;
    }
    setFixedSize(twips::kWindowWidth, twips::kWindowHeight - m_state.fCompactShift);
    applyShape();

    // Where the compositor places the window (Wayland), a stored position cannot be applied.
    if (platform::windowsPlaceThemselves()) {
        const int tpp = m_state.twipsPerPixel;
        auto toTwips = [tpp](const QRect &r) {
            return QRect(r.x() * tpp, r.y() * tpp, r.width() * tpp, r.height() * tpp);
        };
        const QPoint at = m_settings.readLocation(size() * tpp, toTwips(m_env.virtualDesktop),
                                                  toTwips(m_env.primaryScreen));
        move(qRound(double(at.x()) / tpp), qRound(double(at.y()) / tpp));
    }

    m_state.fCurrentType = -1;
    emit fieldsResetRequested(-1);
}

void SearchGadget::setResultsGrid(QWidget *grid)
{
    m_panels->setResultsWidget(grid);
    m_layout.bind(QStringLiteral("results"), m_panels->results());
}

void SearchGadget::applyShape()
{
    if (isMinimized())
        windowshape::applyPlainShape(*this);
    else
        windowshape::applyWindowShape(*this, m_state.fCompactShift);
}

void SearchGadget::initGadgetState()
{
    // The animations draw random numbers.
    std::srand(unsigned(QDateTime::currentMSecsSinceEpoch()));

    m_state.fResultsColWidth = 6445;
    m_state.pendingReplacement.clear();
    m_state.fScrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_state.fFocusGroup = 0;
    m_transfer.gStopRequested = true;
    m_state.fStartPressed = false;
    m_state.fStartInside = false;
    m_state.fResultsValid = false;
    m_state.fResultsOnDisplay = false;
    m_state.fKeepSelection = false;
    m_state.fDeleting = false;
    m_state.fOpening = false;
    m_tips->resetTipState(0);
    m_state.fOptions.platform = Platform::Windows95;
    m_state.fOptions.matching = Matching::AllWords;
    m_state.fChooseOpen = false;
    m_transfer.gSockBusy = {false, false};
    m_transfer.gSockConnected = {false, false};

    m_state.fPathToDog = m_settings.readInstallDir();
    m_state.fServerBase = m_settings.serverBase(m_state.fPathToDog);
    m_tips->loadTipTable();
    emit gridSetupRequested();

    // Without an installation folder the path would point at the file system's root.
    if (!m_state.fPathToDog.isEmpty()) {
        const QString folder = platform::dataPath(m_state.fPathToDog, QStringLiteral("/searches/results"));
        if (!QFileInfo::exists(folder) && !QDir().mkdir(folder))
            qCWarning(lcApp) << "cannot create the results folder" << folder;
    }
}

void SearchGadget::firstActivation()
{
    if (m_activated)
        return;
    m_activated = true;
    initGadgetState();
    m_panels->windowBottom()->update();
    m_buttons->showDownloadDim();
    m_buttons->showTitleBarButtons();
    // Nothing is selected yet, so the selector starts on web whatever it is asked for.
    emit searchTypeRequested(searchTypeIndex(SearchType::Kids));
    if (m_state.fCurrentType < 0) {
        // No selector took the request: the first type is web, as it would select.
        m_state.fCurrentType = searchTypeIndex(SearchType::Web);
    }
    emit fieldsResetRequested(m_state.fCurrentType);
    emit rowIconsRequested();
    emit firstActivationDone();
}

void SearchGadget::tellOutOfResources()
{
    QMessageBox::information(this, QString(),
                             QStringLiteral("There are not enough system resources to\r"
                                            "open the Trawlix. Exit some other applications\r"
                                            "and try again."));
}

void SearchGadget::watchBackground()
{
    QLabel *hider = m_panels->stripeHider();
    if (!isActiveWindow()) {
        m_state.fBackgroundType = m_state.fCurrentType;
        hider->show();
    } else {
        hider->hide();
    }
}

void SearchGadget::exitGadget()
{
    if (m_exiting)
        return;
    m_exiting = true;
    emit exitStarted();
    m_panels->setPanelVisible(m_panels->results(), false);
    emit resultsClearRequested();
    m_inBack.stop();
    if (m_settings.autoDisconnectFetch() && m_hangUp) {
        // The dial-up manager answers later; the window leaves once the line is down.
        m_hangUp->hangUpOnExit([this] { finishExit(); });
        return;
    }
    finishExit();
}

void SearchGadget::finishExit()
{
    // A Wayland program never learns where its window is: the 0, 0 it reads would overwrite the
    // position stored on a desktop that knows it.
    if (platform::windowsPlaceThemselves()) {
        const int tpp = m_state.twipsPerPixel;
        m_settings.saveLocation(QPoint(x() * tpp, y() * tpp));
    }
    // Closing the store writes it out before the program leaves.
    m_settings.close();
    qCInfo(lcApp) << "exit";
    emit exitRequested();
}

QString SearchGadget::helpPagePath() const
{
    // The page that came with this program: the package's copy, which every upgrade replaces. The
    // copy a first start put in the user's folder is never replaced, so it is not the one shown.
    const QString dataDir = m_dataDir.isNull() ? platform::installedDataDir() : m_dataDir;
    const QString installed = dataDir + QStringLiteral("/resources/Search.html");
    if (!dataDir.isEmpty() && QFileInfo(installed).isFile())
        return installed;
    // No installed page: the copy built into the program, written where the browser can read it.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString copy = QDir(cache).filePath(QStringLiteral("Search.html"));
    QDir().mkpath(cache);
    QFile::remove(copy);
    QFile::copy(QStringLiteral(":/trawlix/help/Search.html"), copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return copy;
}

void SearchGadget::showHelp()
{
    const QUrl page = QUrl::fromLocalFile(helpPagePath());
    const auto tell = [this, page] { m_tips->ShowTip(0, platform::notOpenedText(page)); };
    const bool started = m_openUrl ? m_openUrl(page) : platform::openInDesktop(page, this, tell);
    if (!started)
        tell();
}

void SearchGadget::pauseBackgroundWatcher(bool paused)
{
    if (paused == m_watcherPaused)
        return;
    m_watcherPaused = paused;
    if (paused) {
        m_inBackInterval = m_inBack.interval();
        m_inBack.stop();
    } else {
        m_inBack.setInterval(m_inBackInterval);
        m_inBack.start();
    }
}

void SearchGadget::bringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    qCInfo(lcApp) << "brought to the front on request";
}

bool SearchGadget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (w->window() != this)
        return false;
    // A key the focused control did not take goes on to its parents: it was dispatched already.
    if (event == m_lastKey && m_lastKeyAt && m_lastKeyAt->parentWidget() == w) {
        m_lastKeyAt = w;
        return false;
    }
    m_lastKey = event;
    m_lastKeyAt = w;
    const auto *key = static_cast<QKeyEvent *>(event);
    return m_keys.dispatchKeyDown(Qt::Key(key->key()), key->modifiers());
}

void SearchGadget::refreshArtForScreen()
{
    const qreal dpr = devicePixelRatioF();
    if (qFuzzyCompare(m_skin.devicePixelRatio(), dpr))
        return;
    // Moved to a screen of another density: the skin is drawn again for its pixels.
    m_skin = artwork::picture(QStringLiteral("skin"), dpr);
    m_panels->windowBottom()->setPixmap(artwork::renderWindowBottom(m_skin));
    m_panels->stripeHider()->setPixmap(artwork::picture(QStringLiteral("stripeHider"), dpr));
}

void SearchGadget::paintEvent(QPaintEvent *)
{
    refreshArtForScreen();
    QPainter p(this);
    p.drawPixmap(0, 0, m_skin);
    if (!m_painted) {
        m_painted = true;
        qCInfo(lcApp) << "main window shown";
        emit shownOnScreen();
        // The one-time set-up runs with the window on the screen.
        if (!m_activated)
            QTimer::singleShot(0, this, &SearchGadget::firstActivation);
    }
}

void SearchGadget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_loaded)
        applyShape();
    else if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_painted)
        firstActivation();
}

void SearchGadget::closeEvent(QCloseEvent *event)
{
    // A close from the desktop (task bar, window manager's Alt+F4) leaves the same way as the
    // close box, so the position is kept.
    exitGadget();
    event->accept();
}

void SearchGadget::mouseMoveEvent(QMouseEvent *)
{
    m_tips->ShowTip(-1);
}
