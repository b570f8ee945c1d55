// Puts the search parts into the window and owns them: form, results grid, transfer, search run,
// saved-search flows, animation and sounds. The wiring connects them.
#pragma once

#include "search/searchrun.h"
#include "ui/form/formstate.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class HttpTransfer;
class QPushButton;
class SavedSearchFlows;
class ResultsGrid;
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

class GadgetAssembly final : public QObject
{
    Q_OBJECT
public:
    // Must be made before the window's load(). player: the sound sink (the real one when null).
    explicit GadgetAssembly(SearchGadget &gadget, platform::SoundPlayer *player = nullptr, QObject *parent = nullptr);
    ~GadgetAssembly() override;

    SearchForm &form() { return *m_form; }
    FormState &formState();
    ResultsGrid &grid() { return *m_grid; }
    HttpTransfer &transfer() { return *m_http; }
    SearchRun &run() { return *m_run; }
    anim::FigureAnimation &figure() { return *m_figure; }
    anim::PanelSweep &panelSweep() { return *m_sweep; }
    platform::GadgetSounds &sounds() { return *m_sounds; }
    // The hidden default push button: Enter clicks it.
    QPushButton *command1() const { return m_command1; }
    // The open, save, delete, new and download flows.
    SavedSearchFlows &flows() { return *m_flows; }

public slots:
    // The system beep: a refused start, a failed connection, a flow's message.
    void beep();

signals:
    // The system beep sounded (a refused start, a failed connection).
    void beeped();

private:
    SearchGadget &m_gadget;
    SearchForm *m_form = nullptr;
    ResultsGrid *m_grid = nullptr;
    HttpTransfer *m_http = nullptr;
    SearchRun *m_run = nullptr;
    platform::SoundPlayer *m_player = nullptr;
    platform::GadgetSounds *m_sounds = nullptr;
    anim::FigureAnimation *m_figure = nullptr;
    anim::PanelSweep *m_sweep = nullptr;
    QPushButton *m_command1 = nullptr;
    SavedSearchFlows *m_flows = nullptr;
};
