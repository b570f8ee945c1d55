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

    // Calls into the parts built by the other folders; each may stay empty.
    struct Hooks {
        std::function<void(int index)> prepareFieldsForType;
        std::function<void(int index)> selectSearchType;
        // The search form takes the display's scale once the window has read it.
        std::function<void(int twipsPerPixel)> rescaleForm;
        std::function<void()> prepareChooseList;
        std::function<void()> setupResultsGrid;
        std::function<void()> clearResults;
        std::function<bool()> createRowIconBoxes; // false: out of resources
        std::function<void()> cancelSearch;
        std::function<void()> hangUp;
        // Hangs up without blocking and calls done when the line is down; preferred over hangUp.
        std::function<void(std::function<void()> done)> hangUpAsync;
        std::function<bool(const QUrl &)> openUrl; // the help page; default: the desktop's browser
    };

    explicit SearchGadget(const Environment &env = Environment::fromScreens(), QWidget *parent = nullptr);
    ~SearchGadget() override;

    // Window load: scale, compact layout, shape, size, stored position, empty form.
    void load();
    // Runs the one-time initialisation unless it already ran.
    void firstActivation();
    bool activated() const { return m_activated; }

    void exitGadget();
    void showHelp();
    // A later start asked for the gadget: show, restore, raise and activate it.
    void bringToFront();

    GadgetState &state() { return m_state; }
    TransferState &transfer() { return m_transfer; }
    Hooks &hooks() { return m_hooks; }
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

signals:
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

    Environment m_env;
    GadgetState m_state;
    TransferState m_transfer;
    Hooks m_hooks;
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
    bool m_loaded = false;
    bool m_activated = false;
    bool m_exiting = false;
    bool m_painted = false;
    // The key press last dispatched and the widget it was at, so that a key travelling on to
    // the parents of the focused control is not dispatched again.
    const QEvent *m_lastKey = nullptr;
    QPointer<QWidget> m_lastKeyAt;
};
