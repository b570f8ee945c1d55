// The window's search parts, made and owned in one place; the wiring says who talks to whom.
#include "app/gadgetassembly.h"

#include "app/gridhooks.h"
#include "app/searchgadget.h"
#include "downloader/downloadersetup.h"
#include "platform/sound.h"
#include "results/grid/resultsgrid.h"
#include "search/httptransfer.h"
#include "settings/moxabelregistry.h"
#include "ui/anim/figureanimation.h"
#include "ui/anim/figureoverlay.h" // before the animation: its QPointer needs the full type
#include "ui/anim/panelsweep.h"
#include "ui/buttons.h"
#include "ui/flows/savedsearchflows.h"
#include "ui/form/formcontrols.h"
#include "ui/form/searchform.h"
#include "ui/imagebutton.h"
#include "ui/messagestrip.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

SavedSearchFlows::PanelButton flowButton(GadgetPanels::PanelButton b)
{
    return { b.image, b.caption };
}

} // namespace

GadgetAssembly::GadgetAssembly(SearchGadget &gadget, platform::SoundPlayer *player, QObject *parent)
    : QObject(parent)
    , m_gadget(gadget)
{
    GadgetState &state = gadget.state();

    m_player = player ? player : new platform::ModuleSoundPlayer(platform::installedModuleDirs(), this);
    m_sounds = new platform::GadgetSounds(
        m_player, [this] { return m_gadget.state().fPathToDog; },
        [this] {
            qint32 v = 0;
            m_gadget.settings().fRegistry().ReadLong(
                QStringLiteral("General"), QStringLiteral("GadgetSounds"), v);
            return v;
        },
        this);

    m_form = new SearchForm(
        &gadget, formState(), [&t = gadget.transfer()] { return t.isBusy(); }, m_sounds, state.twipsPerPixel,
        this);
    m_form->attachFindName(gadget.panels().findName());
    m_form->setBackgroundMark(gadget.panels().stripeHider());

    m_grid = new ResultsGrid(gridHooks(state, gadget.transfer()), &gadget);
    gadget.setResultsGrid(m_grid);
    // Saved pages open as the copies in the download folder, asked at each open so that a folder
    // chosen in the settings is followed.
    m_grid->shell().setLocalFolder([] { return downloader::DownloaderSetup::fromSystem().downloadFolder; });
    m_form->setResultsView(m_grid);
    // The download button asks the grid: its marks are the one record of what is checked.
    gadget.buttons().setCheckedProbe([grid = m_grid] { return grid->results().anyChecked(); });

    m_http = new HttpTransfer(gadget.transfer(), {}, this);
    m_run = new SearchRun(
        state, gadget.transfer(), *m_http, [this] { return m_form->parameters(); }, this);

    const auto searchActive = [&t = gadget.transfer()] { return t.isBusy(0); };
    m_figure = new anim::FigureAnimation(
        &gadget, anim::FigureAnchors::standard(state.fCompactShift), searchActive, {}, this);
    m_sweep = new anim::PanelSweep(
        &gadget, m_sounds, [this](QWidget *w, bool v) { m_gadget.panels().setPanelVisible(w, v); }, this);

    GadgetPanels &panels = gadget.panels();
    // The flows read the grid's rows when they save or download; the grid keeps the only copy.
    const auto gridRows = [grid = m_grid] {
        QList<SavedSearchFlows::GridRow> rows;
        rows.reserve(grid->rowCount());
        for (int r = 0; r < grid->rowCount(); ++r)
            rows.append({ grid->results().link(r), grid->results().checkFlag(r) });
        return rows;
    };
    m_flows = new SavedSearchFlows(
        state, [&t = gadget.transfer()](int i) { return t.isBusy(i); }, gridRows,
        { panels.results(), panels.chooseBox(), panels.saveBox(), panels.replaceBox(), panels.fileList(),
            panels.findName(), flowButton(panels.screenOK()), flowButton(panels.screenCancel()),
            flowButton(panels.screenSave()), flowButton(panels.saveCancel()), flowButton(panels.replaceOK()),
            flowButton(panels.replaceCancel()) },
        this);

    // Enter is the hidden default button's.
    m_command1 = new QPushButton(QStringLiteral("Fetch"), &gadget);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setFocusPolicy(Qt::NoFocus);
    m_command1->hide();
}

GadgetAssembly::~GadgetAssembly()
{
    // The window's key handlers point here; Alt+F4 is the window's own.
    for (int command = 0; command < kKeyCommandCount; ++command) {
        if (KeyCommand(command) != KeyCommand::Exit)
            m_gadget.keys().setHandler(KeyCommand(command), {});
    }
    // The controls made for the parts live in the window but call back here: they go first.
    m_http->cancelAll();
    delete m_flows;
    delete m_grid;
    for (int i = 0; i < kSearchTypeCount; ++i)
        delete m_form->typeButton(i);
    for (int i = 0; i < 6; ++i)
        delete m_form->panel(i);
    delete m_form;
    delete m_command1;
}

FormState &GadgetAssembly::formState()
{
    return m_gadget.state();
}

void GadgetAssembly::beep()
{
    QApplication::beep();
    emit beeped();
}
