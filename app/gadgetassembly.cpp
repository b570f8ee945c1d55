// The window's search parts put together: who calls whom, and the window side of each part.
#include "app/gadgetassembly.h"

#include "app/resultsloader.h"
#include "app/searchgadget.h"
#include "platform/sound.h"
#include "results/grid/resultsgrid.h"
#include "search/httptransfer.h"
#include "settings/moxabelregistry.h"
#include "ui/anim/figureoverlay.h" // before the animation: its QPointer needs the full type
#include "ui/anim/figureanimation.h"
#include "ui/anim/panelsweep.h"
#include "ui/buttons.h"
#include "ui/imagebutton.h"
#include "ui/flows/savedsearchflows.h"
#include "ui/form/formcontrols.h"
#include "ui/form/searchform.h"
#include "ui/messagestrip.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

// The flows' side of the window, kept apart: its calls overlap the other hosts' by name.
class GadgetAssembly::FlowsHost final : public SavedSearchFlowsHost
{
public:
    explicit FlowsHost(GadgetAssembly &a) : m_a(a) { }

    bool isBusy() const override { return m_a.isBusy(); }
    bool searchTransferActive() const override
    {
        const TransferState &t = m_a.m_gadget.transfer();
        return t.gSockConnected[0] || t.gSockBusy[0];
    }
    bool adTransferActive() const override
    {
        const TransferState &t = m_a.m_gadget.transfer();
        return t.gSockConnected[1] || t.gSockBusy[1];
    }
    void cancelSearch() override { m_a.m_run->cancelSearch(); }
    void setPanelVisible(const QString &name, bool visible) override
    {
        m_a.m_gadget.panels().setPanelVisible(name, visible);
    }
    void showChoosePanel() override { m_a.m_gadget.panels().showChoosePanel(); }
    void closeChoosePanel(bool keepResultsHidden) override
    {
        if (keepResultsHidden)
            m_a.m_gadget.panels().closeChoosePanel(true);
        else
            m_a.m_gadget.panels().closeChoosePanel();
    }
    void setChooseCaption(const QString &text) override { m_a.m_gadget.panels().setChooseCaption(text); }
    void cancelTransientPanels() override { m_a.cancelTransientPanels(); }
    void beep() override { m_a.beep(); }
    void showMessage(const QString &text) override { m_a.showMessage(text); }
    void setButtonLook(Button button, const QString &pictureName) override
    {
        static constexpr GadgetButtons::Id ids[] = {
            GadgetButtons::New, GadgetButtons::Save, GadgetButtons::Delete, GadgetButtons::Open};
        m_a.m_gadget.buttons().setLook(ids[int(button)], pictureName);
    }
    QString fFocusName() const override { return m_a.fFocusName(); }
    void setFocusName(const QString &name) override { m_a.setFocusName(name); }
    int fCurrentType() const override { return m_a.fCurrentType(); }
    void prepareFieldsForType(int type) override { m_a.m_form->prepareFieldsForType(type); }
    QList<GridRow> gridRows() const override
    {
        QList<GridRow> rows;
        const ResultsGrid &grid = *m_a.m_grid;
        rows.reserve(grid.rowCount());
        for (int r = 0; r < grid.rowCount(); ++r)
            rows.append({grid.link(r), grid.flag(r, ResultsGrid::CheckColumn)});
        return rows;
    }
    void clearResults() override { m_a.m_grid->clearResults(); }
    void setGridRedraw(bool on) override { m_a.m_grid->setRedraw(on); }
    bool loadResultsPage(const QString &displayName) override
    {
        // The flows hide the grid first: it is up again only when the page had rows to show.
        m_a.loadResultsPage(displayName);
        return !m_a.m_gadget.panels().results()->isHidden();
    }
    void updateDownloadButton() override
    {
        m_a.m_gadget.buttons().showDownloadLook(!m_a.m_grid->noResultChecked());
    }
    void playGadgetSound(const QString &fileName) override { m_a.playGadgetSound(fileName); }

private:
    GadgetAssembly &m_a;
};

GadgetAssembly::GadgetAssembly(SearchGadget &gadget, platform::SoundPlayer *player, QObject *parent)
    : QObject(parent), m_gadget(gadget)
{
    GadgetState &state = gadget.state();

    m_player = player ? player : new platform::EffectSoundPlayer(this);
    m_sounds = new platform::GadgetSounds(
        m_player, [this] { return m_gadget.state().fPathToDog; },
        [this] {
            qint32 v = 0;
            m_gadget.settings().fRegistry().ReadLong(QStringLiteral("General"), QStringLiteral("GadgetSounds"), v);
            return v;
        },
        this);

    m_form = new SearchForm(&gadget, formState(), *this, state.twipsPerPixel, this);
    m_form->attachFindName(gadget.panels().findName());
    // The form's type buttons take over from the window's stand-ins.
    for (int k = 0; k < kSearchTypeCount; ++k) {
        if (QWidget *standIn = gadget.buttons().btnSearchFor(k))
            standIn->hide();
    }

    m_grid = new ResultsGrid(*this, m_gridState, &gadget);
    gadget.setResultsGrid(m_grid);
    // The download button asks the grid, and its look follows the grid's marks, whatever set
    // them: a click, a key, a saved search's check file.
    gadget.buttons().setCheckedProbe([grid = m_grid] { return !grid->noResultChecked(); });
    connect(m_grid, &ResultsGrid::checksChanged, &gadget.buttons(), &GadgetButtons::showDownloadLook);
    ImageButton *logo = gadget.panels().enginLink();
    connect(logo, &ImageButton::clicked, m_grid, &ResultsGrid::enginLinkClick);
    connect(logo, &ImageButton::mouseMoved, m_grid, [grid = m_grid](Qt::MouseButtons buttons) {
        if (buttons == Qt::NoButton)
            grid->enginLinkMouseMove();
    });

    m_http = new HttpTransfer(gadget.transfer(), {}, this);
    m_run = new SearchRun(*this, gadget.transfer(), *m_http, this);
    m_loader = std::make_unique<ResultsLoader>(ResultsLoader::Parts {&state, &formState(), m_form, m_grid,
        &m_gridState, &gadget.panels(), &gadget.tips(), m_http});
    // The panel's texts carry a server's words: never read as markup.
    for (QLabel *label : {m_loader->errorString(), m_loader->fewerHint(), m_loader->opHint()})
        label->setTextFormat(Qt::PlainText);

    const auto searchActive = [this] {
        const TransferState &t = m_gadget.transfer();
        return t.gSockConnected[0] || t.gSockBusy[0];
    };
    m_figure = new anim::FigureAnimation(&gadget, anim::FigureAnchors::standard(state.fCompactShift), searchActive, {}, this);
    m_sweep = new anim::PanelSweep(&gadget, m_sounds,
        [this](QWidget *w, bool v) { m_gadget.panels().setPanelVisible(w, v); }, this);
    // The walk starts when the search request goes out.
    connect(m_http, &HttpTransfer::started, this, [this](int socketIndex) {
        if (socketIndex == 0)
            m_figure->startTimer1();
    });
    connect(m_http, &HttpTransfer::messageRequested, this, [](const QString &text) {
        qCWarning(lcApp) << text;
    });

    GadgetPanels &panels = gadget.panels();
    m_flowsHost = std::make_unique<FlowsHost>(*this);
    m_flows = new SavedSearchFlows(state, *m_flowsHost,
        {panels.chooseBox(), panels.saveBox(), panels.replaceBox(), panels.fileList(), panels.findName()}, this);
    m_later.newAction = [this] { m_flows->newAction(); };
    m_later.newActionSilent = [this] { m_flows->newAction(SavedSearchFlows::noSound); };
    m_later.saveAction = [this] { m_flows->saveAction(); };
    m_later.deleteAction = [this] { m_flows->deleteAction(); };
    m_later.openAction = [this] { m_flows->openAction(); };
    m_later.downloadAction = [this] { m_flows->downloadAction(); };
    m_later.savedSearchEnter = [this] { return m_flows->handleEnter(); };
    m_later.savedSearchEscape = [this] {
        const SavedSearchFlows::EscapeOutcome o = m_flows->handleEscape();
        return EscapeOutcome {o.handled, o.consumed};
    };

    // Enter is the hidden default button's.
    m_command1 = new QPushButton(QStringLiteral("Fetch"), &gadget);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setFocusPolicy(Qt::NoFocus);
    m_command1->hide();
    connect(m_command1, &QPushButton::clicked, m_run, &SearchRun::command1Click);

    SearchGadget::Hooks &hooks = gadget.hooks();
    hooks.prepareFieldsForType = [this](int index) { m_form->prepareFieldsForType(index); };
    hooks.selectSearchType = [this](int index) { m_form->selectSearchType(index); };
    hooks.rescaleForm = [this](int twipsPerPixel) { m_form->setTwipsPerPixel(twipsPerPixel); };
    hooks.setupResultsGrid = [this] { m_grid->setupGrid(); };
    hooks.clearResults = [this] { m_grid->clearResults(); };
    hooks.createRowIconBoxes = [this] { return m_grid->createRowIconBoxes(); };
    hooks.cancelSearch = [this] { m_run->cancelSearch(); };

    // Each key command goes straight to the part that carries it out.
    using Button = SavedSearchFlowsHost::Button;
    KeyDispatcher &keys = gadget.keys();
    keys.setHandler(KeyCommand::SelectType, [this](Qt::Key key) { return m_form->handleTypeHotKey(key); });
    keys.setHandler(KeyCommand::CopyResult, [this](Qt::Key) { return m_grid->copyCurrentResult(); });
    keys.setHandler(KeyCommand::ToggleCheck, [this](Qt::Key) { return m_grid->toggleCurrentCheck(); });
    keys.setHandler(KeyCommand::ExpandResult, [this](Qt::Key) { return m_grid->expandCurrentResult(); });
    keys.setHandler(KeyCommand::Enter, [this](Qt::Key) {
        m_command1->click();
        return true;
    });
    keys.setHandler(KeyCommand::Escape, [this](Qt::Key) { return m_run->handleEscape(); });
    keys.setHandler(KeyCommand::StartSearch, [this](Qt::Key) { return m_run->handleStartKey(); });
    keys.setHandler(KeyCommand::CheckAll, [this](Qt::Key) {
        m_grid->checkAllResults();
        return false;
    });
    keys.setHandler(KeyCommand::OpenResult, [this](Qt::Key) {
        m_grid->openCurrentResult();
        return false;
    });
    keys.setHandler(KeyCommand::NewSearch, [this](Qt::Key) { return m_flows->pressButton(Button::New); });
    keys.setHandler(KeyCommand::SaveSearch, [this](Qt::Key) { return m_flows->pressButton(Button::Save); });
    keys.setHandler(
        KeyCommand::DeleteSearch, [this](Qt::Key) { return m_flows->pressButton(Button::Delete); });
    keys.setHandler(KeyCommand::OpenSearch, [this](Qt::Key) { return m_flows->pressButton(Button::Open); });
    keys.setHandler(KeyCommand::NextOption, [this](Qt::Key) { return m_form->handleOptionArrowKey(1); });
    keys.setHandler(KeyCommand::PreviousOption, [this](Qt::Key) { return m_form->handleOptionArrowKey(-1); });

    GadgetButtons &buttons = gadget.buttons();
    connect(&buttons, &GadgetButtons::startClicked, m_run, [this] { m_run->startClicked(); });
    connect(&buttons, &GadgetButtons::newClicked, this, [this] { newAction(); });
    connect(&buttons, &GadgetButtons::saveClicked, this, [this] { saveAction(); });
    connect(&buttons, &GadgetButtons::deleteClicked, this, [this] { deleteAction(); });
    connect(&buttons, &GadgetButtons::openClicked, this, [this] { openAction(); });
    connect(&buttons, &GadgetButtons::downloadClicked, this, [this] {
        if (m_later.downloadAction)
            m_later.downloadAction();
    });

    // The figure's places follow the compact layout, known once the window is loaded.
    connect(&gadget, &SearchGadget::firstActivationDone, this, [this] {
        m_figure->setAnchors(anim::FigureAnchors::standard(m_gadget.state().fCompactShift));
    });
}

GadgetAssembly::~GadgetAssembly()
{
    // The window's hooks and key handlers point here; Alt+F4 is the window's own.
    m_gadget.hooks() = SearchGadget::Hooks {};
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

// --- SearchFormHost ------------------------------------------------------------------------------

bool GadgetAssembly::isBusy() const
{
    return m_gadget.isBusy();
}

void GadgetAssembly::setPanelVisible(QWidget *panel, bool visible)
{
    m_gadget.panels().setPanelVisible(panel, visible);
    // Showing raises a panel; the one shown during a sweep goes under the sliding copy and is
    // revealed as the copy slides away.
    if (visible && m_sweep && m_sweep->isRunning() && panel != m_sweep->formChanger())
        panel->stackUnder(m_sweep->formChanger());
}

void GadgetAssembly::cancelTransientPanels()
{
    m_gadget.panels().cancelTransientPanels();
}

void GadgetAssembly::ShowTip(int tipNum)
{
    m_gadget.tips().ShowTip(tipNum);
}

void GadgetAssembly::playPanelSweep(QWidget *)
{
    m_sweep->playPanelSweep();
}

bool GadgetAssembly::playLedSound()
{
    return m_sounds->playGadgetSound(QString::fromLatin1(platform::sounds::SearchLEDs));
}

void GadgetAssembly::newActionSilent()
{
    if (m_later.newActionSilent) {
        m_later.newActionSilent();
        return;
    }
    // Until the flows are wired: a type change still leaves no stale results on screen.
    GadgetPanels &panels = m_gadget.panels();
    panels.setPanelVisible(panels.results(), false);
    panels.setPanelVisible(panels.badResults(), false);
    m_grid->clearResults();
    m_gadget.state().fResultsValid = false;
    m_gadget.state().fResultsOnDisplay = false;
}

bool GadgetAssembly::resultsVisible() const
{
    return !m_gadget.panels().results()->isHidden();
}

bool GadgetAssembly::backgroundMarkVisible() const
{
    return !m_gadget.panels().stripeHider()->isHidden();
}

void GadgetAssembly::clearFindName()
{
    if (QLineEdit *name = m_gadget.panels().findName())
        name->clear();
}

// --- ResultsGridHost -----------------------------------------------------------------------------

int GadgetAssembly::fCurrentType() const
{
    return m_gadget.state().fCurrentType;
}

bool GadgetAssembly::fChooseOpen() const
{
    return m_gadget.state().fChooseOpen;
}

QString GadgetAssembly::fFocusName() const
{
    return m_gadget.state().fFocusName;
}

bool GadgetAssembly::fResultsValid() const
{
    return m_gadget.state().fResultsValid;
}

bool GadgetAssembly::fResultsOnDisplay() const
{
    return m_gadget.state().fResultsOnDisplay;
}

int GadgetAssembly::fPageRows() const
{
    return m_gadget.state().fPageRows;
}

QString GadgetAssembly::fPathToDog() const
{
    return m_gadget.state().fPathToDog;
}

int GadgetAssembly::twipsPerPixel() const
{
    return m_gadget.state().twipsPerPixel;
}

int GadgetAssembly::fScrollBarWidth() const
{
    return m_gadget.state().fScrollBarWidth;
}

int GadgetAssembly::fResultsColWidth() const
{
    return m_gadget.state().fResultsColWidth;
}

void GadgetAssembly::setFocusName(const QString &name)
{
    formState().fFocusName = name;
}

void GadgetAssembly::setResultsValid(bool valid)
{
    m_gadget.state().fResultsValid = valid;
}

void GadgetAssembly::ShowTip(int tipNum, const std::optional<QString> &tipString)
{
    m_gadget.tips().ShowTip(tipNum, tipString);
}

void GadgetAssembly::showMessage(const QString &text)
{
    m_gadget.ticker().showMessage(text);
}

void GadgetAssembly::newAction()
{
    if (m_later.newAction)
        m_later.newAction();
}

void GadgetAssembly::saveAction()
{
    if (m_later.saveAction)
        m_later.saveAction();
}

void GadgetAssembly::deleteAction()
{
    if (m_later.deleteAction)
        m_later.deleteAction();
}

void GadgetAssembly::openAction()
{
    if (m_later.openAction)
        m_later.openAction();
}

// --- SearchRunHost -------------------------------------------------------------------------------

QString GadgetAssembly::fServerBase() const
{
    return m_gadget.state().fServerBase;
}

void GadgetAssembly::setResultsOnDisplay(bool onDisplay)
{
    m_gadget.state().fResultsOnDisplay = onDisplay;
}

SearchFormState GadgetAssembly::searchFormState()
{
    SearchFormState s;
    // Reading a field completes a type change still waiting out its LED sound.
    s.word = m_form->word();
    s.tickerSymbol = m_form->tickerSymbol();
    s.description = m_form->description();
    s.LastName = m_form->LastName();
    s.firstName = m_form->firstName();
    s.org = m_form->org();
    s.state = m_form->state();
    s.fCurrentType = formState().fCurrentType;
    s.fSearchFor = formState().fSearchFor;
    s.fUsenetType = formState().fUsenetType;
    s.fPlatform = formState().fPlatform;
    s.fSharewareType = formState().fSharewareType;
    s.fAddressType = formState().fAddressType;
    return s;
}

void GadgetAssembly::suspendBackgroundWatcher()
{
    if (m_watcherSuspended)
        return;
    m_watcherSuspended = true;
    QTimer &inBack = m_gadget.inBack();
    m_inBackInterval = inBack.interval();
    inBack.stop();
}

void GadgetAssembly::resumeBackgroundWatcher()
{
    if (!m_watcherSuspended)
        return;
    m_watcherSuspended = false;
    QTimer &inBack = m_gadget.inBack();
    inBack.setInterval(m_inBackInterval);
    inBack.start();
}

void GadgetAssembly::setStartLook(StartLook look)
{
    GadgetButtons &buttons = m_gadget.buttons();
    switch (look) {
    case StartLook::Normal: buttons.showStartIdle(); break;
    case StartLook::StartDown: buttons.setLook(GadgetButtons::Start, QStringLiteral("startDown")); break;
    case StartLook::CancelArt: buttons.showStartRunning(); break;
    case StartLook::CancelDown: buttons.setLook(GadgetButtons::Start, QStringLiteral("cancelDown")); break;
    }
}

void GadgetAssembly::beep()
{
    QApplication::beep();
    emit beeped();
}

void GadgetAssembly::playGadgetSound(const QString &fileName)
{
    m_sounds->playGadgetSound(fileName);
}

void GadgetAssembly::raiseWindow()
{
    m_gadget.raise();
}

void GadgetAssembly::clearForNewSearch()
{
    GadgetPanels &panels = m_gadget.panels();
    panels.setPanelVisible(panels.badResults(), false);
    panels.setPanelVisible(panels.results(), false);
    m_grid->clearResults();
    clearFindName();
}

void GadgetAssembly::endAnimation()
{
    m_figure->playByeAnimation();
    m_figure->PlayNextFrame(true);
}

void GadgetAssembly::loadResultsPage(const QString &name)
{
    m_grid->setRedraw(false);
    m_loader->loadResultsPage(name);
    m_grid->setRedraw(true);
}

bool GadgetAssembly::DisplayAd(const QString &filename)
{
    return m_grid->DisplayAd(filename);
}

bool GadgetAssembly::useAutoConnect()
{
    qint32 v = 0;
    m_gadget.settings().fRegistry().ReadLong(QStringLiteral("Internet"), QStringLiteral("UseAutoConnect"), v);
    return v != 0;
}

QString GadgetAssembly::connectScript()
{
    const auto value =
        m_gadget.settings().fRegistry().readStringValue(QStringLiteral("Internet"), QStringLiteral("ConnectScript"));
    return value ? QString::fromLocal8Bit(*value) : QString();
}

void GadgetAssembly::dialUp(const QString &entry, std::function<void(bool connected)> done)
{
    if (m_later.dialUp)
        m_later.dialUp(entry, std::move(done));
    else
        done(true);
}

bool GadgetAssembly::savedSearchEnter()
{
    return m_later.savedSearchEnter && m_later.savedSearchEnter();
}

SearchRunHost::EscapeOutcome GadgetAssembly::savedSearchEscape()
{
    if (m_later.savedSearchEscape)
        return m_later.savedSearchEscape();
    // Until the flows take it over: Escape closes the panel that is up instead of cancelling.
    GadgetPanels &panels = m_gadget.panels();
    GadgetState &state = m_gadget.state();
    const bool replaceShown = !panels.replaceBox()->isHidden();
    if (!panels.saveBox()->isHidden() && !replaceShown) {
        panels.setPanelVisible(panels.saveBox(), false);
        clearFindName();
        return {true, false};
    }
    if (replaceShown) {
        panels.setPanelVisible(panels.replaceBox(), false);
        state.pendingReplacement.clear();
        return {true, false};
    }
    if (state.fChooseOpen) {
        panels.closeChoosePanel();
        state.fDeleting = false;
        state.fOpening = false;
        m_gadget.buttons().release(GadgetButtons::Open);
        m_gadget.buttons().release(GadgetButtons::Delete);
        return {true, true};
    }
    return {};
}
