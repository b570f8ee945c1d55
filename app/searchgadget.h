// The main window: puts the parts together, and runs load, first activation, key dispatch,
// the background watcher, minimise, help and exit.
#pragma once

#include "app/gadgetsettings.h"
#include "app/keydispatcher.h"
#include "search/transferstate.h"
#include "ui/artwork.h"
#include "ui/gadgetstate.h"
#include "ui/layout.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

class GadgetButtons;
class GadgetPanels;
class MessageStrip;
class TipLine;

// Hangs up the dial-up line as the gadget leaves: the window goes once it is told the line is
// down, an answer that may come much later.
class ExitHangUp
{
public:
    virtual ~ExitHangUp() = default;
    virtual void hangUpOnExit(std::function<void()> done) = 0;
};

class SearchGadget final : public QWidget
{
    Q_OBJECT
public:
    // What the window needs to know about the display, in pixels.
    struct Environment {
        int twipsPerPixel = 15;
        QRect primaryScreen;  // the screen the gadget opens on
        QRect virtualDesktop; // all screens together
        static Environment fromScreens();
    };

    // Opens the help page; the desktop's opener until tests record instead.
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit SearchGadget(const Environment &env = Environment::fromScreens(), QWidget *parent = nullptr);
    ~SearchGadget() override;

    // Window load: scale, compact layout, shape, size, stored position, empty form.
    void load();
    // Runs the one-time initialisation unless it already ran.
    void firstActivation();
    bool activated() const { return m_activated; }

    void exitGadget();
    void showHelp();
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // The line to hang up at exit when "autoDisconnectFetch" asks for it; none: nothing to wait for.
    void setExitHangUp(ExitHangUp *hangUp) { m_hangUp = hangUp; }
    // The background watcher rests while a search is being started (and dialled); it goes on at
    // the pace it had.
    void pauseBackgroundWatcher(bool paused);
    // A later start asked for the gadget: show, restore, raise and activate it.
    void bringToFront();

    GadgetState &state() { return m_state; }
    TransferState &transfer() { return m_transfer; }
    KeyDispatcher &keys() { return m_keys; }
    GadgetSettings &settings() { return m_settings; }
    GadgetLayout &layout() { return m_layout; }
    GadgetButtons &buttons() { return *m_buttons; }
    GadgetPanels &panels() { return *m_panels; }
    TipLine &tips() { return *m_tips; }
    MessageStrip &ticker() { return *m_ticker; }
    const ButtonArt &frmButtons() const { return m_art; }
    const QPixmap &skin() const { return m_skin; }
    QTimer &inBack() { return m_inBack; }

    bool isBusy() const { return m_transfer.isBusy(); }
    // The results folder's grid takes the place of the stand-in, at the current layout.
    void setResultsGrid(QWidget *grid);
    // The help page this copy opens.
    QString helpPagePath() const;
    // Where the package's shared files are (its resources/ holds the help page); tests give
    // their own. Unset: where this program's package installed them.
    void setDataDir(const QString &dir) { m_dataDir = dir; }

public slots:
    // The results grid cannot have its pictures: the one message box of the window says so.
    void tellOutOfResources();

signals:
    // What the window's load and first activation ask of the form and the grid, in their order.
    // The display's scale is read: the form made before it follows it.
    void scaleRead(int twipsPerPixel);
    // The form's fields are to be emptied and set up for a type (-1 before any is current).
    void fieldsResetRequested(int type);
    // The window's state is set up at first activation: the grid takes its size from it.
    void gridSetupRequested();
    // The first type is to be selected (the form starts on web whatever it is asked).
    void searchTypeRequested(int type);
    // The grid's row pictures are to be made; a grid that cannot answers tellOutOfResources.
    void rowIconsRequested();
    // The results are to be emptied as the window leaves.
    void resultsClearRequested();
    // Exit begins: the search stops before the results go.
    void exitStarted();
    // Exit has cancelled, cleared and saved; the program leaves its event loop.
    void exitRequested();
    void firstActivationDone();
    // The first paint of the window: it is on the screen.
    void shownOnScreen();
    // A line another program sent over the instance socket.
    void peerMessage(const QByteArray &line);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void initGadgetState();
    void finishExit();
    void watchBackground();
    void applyShape();
    void refreshArtForScreen();

    Environment m_env;
    GadgetState m_state;
    TransferState m_transfer;
    ButtonArt m_art;
    QPixmap m_skin;
    TipLine *m_tips = nullptr;
    GadgetButtons *m_buttons = nullptr;
    GadgetPanels *m_panels = nullptr;
    MessageStrip *m_ticker = nullptr;
    GadgetLayout m_layout;
    KeyDispatcher m_keys;
    GadgetSettings m_settings;
    QTimer m_inBack;
    bool m_watcherPaused = false;
    int m_inBackInterval = 500;
    UrlOpener m_openUrl; // none: the desktop's opener
    QString m_dataDir;
    ExitHangUp *m_hangUp = nullptr;
    bool m_loaded = false;
    bool m_activated = false;
    bool m_exiting = false;
    bool m_painted = false;
    // The key press last dispatched and the widget it was at, so that a key travelling on to
    // the parents of the focused control is not dispatched again.
    const QEvent *m_lastKey = nullptr;
    QPointer<QWidget> m_lastKeyAt;
};
