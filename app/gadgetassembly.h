// Puts the search parts into the window: form, results grid, transfer, search run, animation and
// sounds, and answers each part's calls against the window.
#pragma once

#include "results/grid/resultsgridhost.h"
#include "search/searchrun.h"
#include "ui/form/formstate.h"
#include "ui/form/searchformhost.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class HttpTransfer;
class QPushButton;
class SavedSearchFlows;
class ResultsGrid;
class ResultsLoader;
class SearchForm;
class SearchGadget;

namespace anim {
class FigureAnimation;
class PanelSweep;
} // namespace anim
namespace platform {
class GadgetSounds;
class SoundPlayer;
} // namespace platform

class GadgetAssembly final : public QObject,
                             public SearchFormHost,
                             public ResultsGridHost,
                             public SearchRunHost
{
    Q_OBJECT
public:
    // Where the parts outside the search meet it: the saved-search flows (set by the assembly),
    // the dial-up manager (set by the desktop links). An empty hook is a no-op.
    struct LaterHooks {
        std::function<void()> newAction; // with its sound
        std::function<void()> newActionSilent;
        std::function<void()> saveAction;
        std::function<void()> deleteAction;
        std::function<void()> openAction;
        std::function<void()> downloadAction;
        std::function<bool()> savedSearchEnter; // true: a saved-search panel took Enter
        std::function<EscapeOutcome()> savedSearchEscape;
        std::function<void(const QString &entry, std::function<void(bool)> done)> dialUp;
    };

    // Must be made before the window's load(). player: the sound sink (the real one when null).
    explicit GadgetAssembly(SearchGadget &gadget, platform::SoundPlayer *player = nullptr, QObject *parent = nullptr);
    ~GadgetAssembly() override;

    SearchForm &form() { return *m_form; }
    FormState &formState();
    ResultsGrid &grid() { return *m_grid; }
    ResultsGridState &gridState() { return m_gridState; }
    HttpTransfer &transfer() { return *m_http; }
    SearchRun &run() { return *m_run; }
    ResultsLoader &loader() { return *m_loader; }
    anim::FigureAnimation &figure() { return *m_figure; }
    anim::PanelSweep &panelSweep() { return *m_sweep; }
    platform::GadgetSounds &sounds() { return *m_sounds; }
    // The hidden default push button: Enter clicks it.
    QPushButton *command1() const { return m_command1; }
    // The open, save, delete, new and download flows, wired through the hooks below.
    SavedSearchFlows &flows() { return *m_flows; }
    LaterHooks &later() { return m_later; }

    // --- SearchFormHost --------------------------------------------------------------------
    bool isBusy() const override;
    void setPanelVisible(QWidget *panel, bool visible) override;
    void cancelTransientPanels() override;
    void ShowTip(int tipNum) override;
    void playPanelSweep(QWidget *oldPanel) override;
    bool playLedSound() override;
    void newActionSilent() override;
    bool resultsVisible() const override;
    bool backgroundMarkVisible() const override;
    void clearFindName() override;

    // --- ResultsGridHost -------------------------------------------------------------------
    int fCurrentType() const override;
    bool fChooseOpen() const override;
    QString fFocusName() const override;
    bool fResultsValid() const override;
    bool fResultsOnDisplay() const override;
    int fPageRows() const override;
    QString fPathToDog() const override;
    int twipsPerPixel() const override;
    int fScrollBarWidth() const override;
    int fResultsColWidth() const override;
    void setFocusName(const QString &name) override;
    void setResultsValid(bool valid) override;
    void ShowTip(int tipNum, const std::optional<QString> &tipString) override;
    void showMessage(const QString &text) override;

    // The file buttons' actions, through the flows.
    void newAction();
    void saveAction();
    void deleteAction();
    void openAction();

    // --- SearchRunHost ---------------------------------------------------------------------
    QString fServerBase() const override;
    void setResultsOnDisplay(bool onDisplay) override;
    SearchFormState searchFormState() override;
    void suspendBackgroundWatcher() override;
    void resumeBackgroundWatcher() override;
    void setStartLook(StartLook look) override;
    void beep() override;
    void playGadgetSound(const QString &fileName) override;
    void raiseWindow() override;
    void clearForNewSearch() override;
    void endAnimation() override;
    void loadResultsPage(const QString &name) override;
    bool DisplayAd(const QString &filename) override;
    bool useAutoConnect() override;
    QString connectScript() override;
    void dialUp(const QString &entry, std::function<void(bool connected)> done) override;
    bool savedSearchEnter() override;
    EscapeOutcome savedSearchEscape() override;

signals:
    // The system beep sounded (a refused start, a failed connection).
    void beeped();

private:
    SearchGadget &m_gadget;
    ResultsGridState m_gridState;
    SearchForm *m_form = nullptr;
    ResultsGrid *m_grid = nullptr;
    HttpTransfer *m_http = nullptr;
    SearchRun *m_run = nullptr;
    platform::SoundPlayer *m_player = nullptr;
    platform::GadgetSounds *m_sounds = nullptr;
    anim::FigureAnimation *m_figure = nullptr;
    anim::PanelSweep *m_sweep = nullptr;
    QPushButton *m_command1 = nullptr;
    std::unique_ptr<ResultsLoader> m_loader;
    class FlowsHost;
    std::unique_ptr<FlowsHost> m_flowsHost;
    SavedSearchFlows *m_flows = nullptr;
    LaterHooks m_later;
    bool m_watcherSuspended = false;
    int m_inBackInterval = 500;
};
