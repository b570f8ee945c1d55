// The connections between the window's parts: nothing here but connect() calls and the small
// lambdas they need.
#include "app/gadgetwiring.h"

#include "app/desktoplinks.h"
#include "app/gadgetassembly.h"
#include "app/gadgetmenu.h"
#include "app/searchgadget.h"
#include "platform/sound.h"
#include "results/grid/resultsgrid.h"
#include "search/httptransfer.h"
#include "search/searchrun.h"
#include "ui/anim/figureanimation.h"
#include "ui/anim/figureoverlay.h" // before the animation: its QPointer needs the full type
#include "ui/anim/panelsweep.h"
#include "ui/buttons.h"
#include "ui/flows/savedsearchflows.h"
#include "ui/form/searchform.h"
#include "ui/imagebutton.h"
#include "ui/messagestrip.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

// The results grid, the search form and the page display.
void wireGridAndForm(SearchGadget &gadget, GadgetAssembly &assembly)
{
    GadgetState &state = gadget.state();
    GadgetPanels &panels = gadget.panels();
    TipLine &tips = gadget.tips();
    SearchForm &form = assembly.form();
    ResultsGrid &grid = assembly.grid();
    anim::PanelSweep &sweep = assembly.panelSweep();
    HttpTransfer &http = assembly.transfer();
    SavedSearchFlows &flows = assembly.flows();

    // The keys on the form and on the results; each command goes straight to the part that
    // carries it out.
    KeyDispatcher &keys = gadget.keys();
    keys.setHandler(KeyCommand::SelectType, [&form](Qt::Key key) { return form.handleTypeHotKey(key); });
    keys.setHandler(KeyCommand::NextOption, [&form](Qt::Key) { return form.handleOptionArrowKey(1); });
    keys.setHandler(KeyCommand::PreviousOption, [&form](Qt::Key) { return form.handleOptionArrowKey(-1); });
    keys.setHandler(KeyCommand::CopyResult, [&grid](Qt::Key) { return grid.copyCurrentResult(); });
    keys.setHandler(KeyCommand::ToggleCheck, [&grid](Qt::Key) { return grid.toggleCurrentCheck(); });
    keys.setHandler(KeyCommand::ExpandResult, [&grid](Qt::Key) { return grid.expandCurrentResult(); });
    // Both keys go on to the focused control.
    keys.setHandler(KeyCommand::CheckAll, [&grid](Qt::Key) {
        grid.checkAllResults();
        return false;
    });
    keys.setHandler(KeyCommand::OpenResult, [&grid](Qt::Key) {
        grid.openCurrentResult();
        return false;
    });

    // The window's load and first activation.
    QObject::connect(&gadget, &SearchGadget::scaleRead, &form, &SearchForm::setTwipsPerPixel);
    QObject::connect(&gadget, &SearchGadget::fieldsResetRequested, &form, &SearchForm::prepareFieldsForType);
    QObject::connect(&gadget, &SearchGadget::searchTypeRequested, &form, &SearchForm::selectSearchType);
    QObject::connect(&gadget, &SearchGadget::gridSetupRequested, &grid, &ResultsGrid::setupGrid);
    QObject::connect(&gadget, &SearchGadget::rowIconsRequested, &grid, [&grid, &gadget] {
        if (grid.glyphSheet().isNull())
            gadget.tellOutOfResources();
    });
    QObject::connect(&gadget, &SearchGadget::resultsClearRequested, &grid, &ResultsGrid::clearResults);

    // The form.
    QObject::connect(&form, &SearchForm::panelVisibilityRequested, &panels,
        [&panels, &sweep](QWidget *panel, bool visible) {
            panels.setPanelVisible(panel, visible);
            // Showing raises a panel; the one shown during a sweep goes under the sliding copy and
            // is revealed as the copy slides away.
            if (visible && sweep.isRunning() && panel != sweep.formChanger())
                panel->stackUnder(sweep.formChanger());
        });
    QObject::connect(&form, &SearchForm::panelSweepRequested, &sweep, &anim::PanelSweep::playPanelSweep);
    QObject::connect(
        &form, &SearchForm::transientPanelsCancelRequested, &panels, &GadgetPanels::cancelTransientPanels);
    QObject::connect(&form, &SearchForm::tipRequested, &tips, [&tips](int tipNum) { tips.ShowTip(tipNum); });
    QObject::connect(&form, &SearchForm::silentNewRequested, &flows,
        [&flows] { flows.newAction(SavedSearchFlows::noSound); });

    // The grid.
    QObject::connect(&grid, &ResultsGrid::checksChanged, &gadget.buttons(), &GadgetButtons::showDownloadLook);
    QObject::connect(&grid, &ResultsGrid::resultsChanged, &gadget, [&state] { state.fResultsValid = true; });
    QObject::connect(&grid, &ResultsGrid::focusNameChanged, &gadget,
        [&state](const QString &name) { state.fFocusName = name; });
    QObject::connect(&grid, &ResultsGrid::tipRequested, &tips, &TipLine::ShowTip);
    QObject::connect(&grid, &ResultsGrid::messageRequested, &gadget.ticker(), &MessageStrip::showMessage);
    // Typing over the results starts the next search in the form.
    QObject::connect(&grid, &ResultsGrid::textTyped, &form, &SearchForm::takeTypedKey);
    ImageButton *logo = panels.enginLink();
    QObject::connect(logo, &ImageButton::clicked, &grid, &ResultsGrid::enginLinkClick);
    QObject::connect(logo, &ImageButton::mouseMoved, &grid, [&grid](Qt::MouseButtons buttons) {
        if (buttons == Qt::NoButton)
            grid.enginLinkMouseMove();
    });

    // A page shown: the form takes back a saved search, the panels show the outcome, the
    // current search fetches its advertisement.
    QObject::connect(&grid, &ResultsGrid::savedPageRead, &form, &SearchForm::restoreSavedSearch);
    QObject::connect(&grid, &ResultsGrid::engineLabelChanged, &panels, &GadgetPanels::setEngineLabel);
    QObject::connect(&grid, &ResultsGrid::resultsShown, &panels, [&panels] { panels.showResults(true); });
    QObject::connect(&grid, &ResultsGrid::badResultsRequested, &panels, &GadgetPanels::showBadResults);
    QObject::connect(&grid, &ResultsGrid::advertisementRequested, &http,
        [&http](const QByteArray &url, const QString &file) { http.startTransfer(url, file, 0, 1); });
}

// The Start button's picture for each look of the run.
void showStartLook(GadgetButtons &buttons, SearchRun::StartLook look)
{
    switch (look) {
    case SearchRun::StartLook::Normal:
        buttons.showStartIdle();
        break;
    case SearchRun::StartLook::StartDown:
        buttons.setLook(GadgetButtons::Start, QStringLiteral("startDown"));
        break;
    case SearchRun::StartLook::CancelArt:
        buttons.showStartRunning();
        break;
    case SearchRun::StartLook::CancelDown:
        buttons.setLook(GadgetButtons::Start, QStringLiteral("cancelDown"));
        break;
    }
}

GadgetButtons::Id fileButton(SavedSearchFlows::Button button)
{
    switch (button) {
    case SavedSearchFlows::Button::New:
        return GadgetButtons::New;
    case SavedSearchFlows::Button::Save:
        return GadgetButtons::Save;
    case SavedSearchFlows::Button::Delete:
        return GadgetButtons::Delete;
    case SavedSearchFlows::Button::Open:
        return GadgetButtons::Open;
    }
    return GadgetButtons::New;
}

// The saved-search flows, the search run and the desktop links.
void wireFlowsAndRun(SearchGadget &gadget, GadgetAssembly &assembly, DesktopLinks &links)
{
    GadgetPanels &panels = gadget.panels();
    GadgetButtons &buttons = gadget.buttons();
    TipLine &tips = gadget.tips();
    MessageStrip &ticker = gadget.ticker();
    KeyDispatcher &keys = gadget.keys();
    SearchForm &form = assembly.form();
    ResultsGrid &grid = assembly.grid();
    SearchRun &run = assembly.run();
    SavedSearchFlows &flows = assembly.flows();
    platform::GadgetSounds &sounds = assembly.sounds();
    anim::FigureAnimation &figure = assembly.figure();
    QPushButton *command1 = assembly.command1();

    // The commands: buttons and keys. A saved-search panel that is up takes Enter and Escape
    // before the search does.
    QObject::connect(&buttons, &GadgetButtons::startClicked, &run, &SearchRun::startClicked);
    QObject::connect(&buttons, &GadgetButtons::newClicked, &flows, qOverload<>(&SavedSearchFlows::newAction));
    QObject::connect(&buttons, &GadgetButtons::saveClicked, &flows, &SavedSearchFlows::saveAction);
    QObject::connect(&buttons, &GadgetButtons::deleteClicked, &flows, &SavedSearchFlows::deleteAction);
    QObject::connect(&buttons, &GadgetButtons::openClicked, &flows, &SavedSearchFlows::openAction);
    QObject::connect(&buttons, &GadgetButtons::downloadClicked, &flows, &SavedSearchFlows::downloadAction);
    QObject::connect(command1, &QPushButton::clicked, &flows, [&flows, &run] {
        if (!flows.handleEnter())
            run.command1Click();
    });
    keys.setHandler(KeyCommand::Enter, [command1](Qt::Key) {
        command1->click();
        return true;
    });
    keys.setHandler(KeyCommand::Escape, [&flows, &run](Qt::Key) {
        const SavedSearchFlows::EscapeOutcome outcome = flows.handleEscape();
        return outcome.handled ? outcome.consumed : run.handleEscape();
    });
    keys.setHandler(KeyCommand::StartSearch, [&run](Qt::Key) { return run.handleStartKey(); });
    using Button = SavedSearchFlows::Button;
    keys.setHandler(KeyCommand::NewSearch, [&flows](Qt::Key) { return flows.pressButton(Button::New); });
    keys.setHandler(KeyCommand::SaveSearch, [&flows](Qt::Key) { return flows.pressButton(Button::Save); });
    keys.setHandler(
        KeyCommand::DeleteSearch, [&flows](Qt::Key) { return flows.pressButton(Button::Delete); });
    keys.setHandler(KeyCommand::OpenSearch, [&flows](Qt::Key) { return flows.pressButton(Button::Open); });

    // The search run.
    QObject::connect(&run, &SearchRun::startLookChanged, &buttons,
        [&buttons](SearchRun::StartLook look) { showStartLook(buttons, look); });
    QObject::connect(&run, &SearchRun::tipRequested, &tips, &TipLine::ShowTip);
    QObject::connect(&run, &SearchRun::messageRequested, &ticker, &MessageStrip::showMessage);
    QObject::connect(&run, &SearchRun::beepRequested, &assembly, &GadgetAssembly::beep);
    QObject::connect(&run, &SearchRun::soundRequested, &sounds, &platform::GadgetSounds::playGadgetSound);
    QObject::connect(
        &run, &SearchRun::backgroundWatcherPaused, &gadget, &SearchGadget::pauseBackgroundWatcher);
    QObject::connect(
        &run, &SearchRun::transientPanelsCancelRequested, &panels, &GadgetPanels::cancelTransientPanels);
    // A new search: the window to the front, then the old results and the typed save name go.
    QObject::connect(&run, &SearchRun::searchStarting, &gadget, &QWidget::raise);
    QObject::connect(&run, &SearchRun::searchStarting, &panels, [&panels] {
        panels.setPanelVisible(panels.badResults(), false);
        panels.setPanelVisible(panels.results(), false);
    });
    QObject::connect(&run, &SearchRun::searchStarting, &grid, &ResultsGrid::clearResults);
    QObject::connect(&run, &SearchRun::searchStarting, panels.findName(), &QLineEdit::clear);
    QObject::connect(&run, &SearchRun::animationEndRequested, &figure, [&figure] {
        figure.playByeAnimation();
        figure.PlayNextFrame(true);
    });
    QObject::connect(&run, &SearchRun::pageArrived, &grid, &ResultsGrid::loadResultsPage);
    // Bytes that are no picture are not an advertisement retrieved.
    QObject::connect(&run, &SearchRun::adArrived, &grid, [&grid, &tips](const QString &fileName) {
        if (grid.DisplayAd(fileName))
            tips.ShowTip(SearchRun::kTipAdRetrieved);
    });
    QObject::connect(&run, &SearchRun::adWithdrawn, &grid, &ResultsGrid::DisplayAd);

    // The walking figure starts when the search request goes out; its places follow the compact
    // layout, known once the window is loaded.
    HttpTransfer &http = assembly.transfer();
    QObject::connect(&http, &HttpTransfer::started, &figure, [&figure](int socketIndex) {
        if (socketIndex == 0)
            figure.startTimer1();
    });
    QObject::connect(&http, &HttpTransfer::messageRequested, &run, [](const QString &text) {
        qCWarning(lcApp) << text;
    });
    QObject::connect(&gadget, &SearchGadget::firstActivationDone, &figure, [&figure, &gadget] {
        figure.setAnchors(anim::FigureAnchors::standard(gadget.state().fCompactShift));
    });
    QObject::connect(&gadget, &SearchGadget::exitStarted, &run, &SearchRun::cancelSearch);

    // The saved-search flows.
    QObject::connect(&flows, &SavedSearchFlows::cancelSearchRequested, &run, &SearchRun::cancelSearch);
    QObject::connect(&flows, &SavedSearchFlows::panelVisibilityRequested, &panels,
        qOverload<QWidget *, bool>(&GadgetPanels::setPanelVisible));
    QObject::connect(
        &flows, &SavedSearchFlows::choosePanelShowRequested, &panels, &GadgetPanels::showChoosePanel);
    QObject::connect(
        &flows, &SavedSearchFlows::choosePanelCloseRequested, &panels, [&panels](bool keepResultsHidden) {
            if (keepResultsHidden)
                panels.closeChoosePanel(true);
            else
                panels.closeChoosePanel();
        });
    QObject::connect(
        &flows, &SavedSearchFlows::chooseCaptionChanged, &panels, &GadgetPanels::setChooseCaption);
    QObject::connect(&flows, &SavedSearchFlows::transientPanelsCancelRequested, &panels,
        &GadgetPanels::cancelTransientPanels);
    QObject::connect(&flows, &SavedSearchFlows::beepRequested, &assembly, &GadgetAssembly::beep);
    QObject::connect(&flows, &SavedSearchFlows::messageRequested, &ticker, &MessageStrip::showMessage);
    QObject::connect(&flows, &SavedSearchFlows::buttonLookChanged, &buttons,
        [&buttons](SavedSearchFlows::Button button, const QString &pictureName) {
            buttons.setLook(fileButton(button), pictureName);
        });
    QObject::connect(
        &flows, &SavedSearchFlows::fieldsResetRequested, &form, &SearchForm::prepareFieldsForType);
    QObject::connect(&flows, &SavedSearchFlows::resultsClearRequested, &grid, &ResultsGrid::clearResults);
    QObject::connect(&flows, &SavedSearchFlows::gridRedrawRequested, &grid, &ResultsGrid::setRedraw);
    QObject::connect(&flows, &SavedSearchFlows::savedPageRequested, &grid, &ResultsGrid::loadResultsPage);
    QObject::connect(&flows, &SavedSearchFlows::resultsReset, &buttons,
        [&buttons, &grid] { buttons.showDownloadLook(grid.results().anyChecked()); });
    QObject::connect(
        &flows, &SavedSearchFlows::soundRequested, &sounds, &platform::GadgetSounds::playGadgetSound);

    // The desktop: the dial-up line of a search and of the exit, and the peer channel.
    run.setDialUp(&links);
    gadget.setExitHangUp(&links);
    QObject::connect(&run, &SearchRun::startFinished, &links, &DesktopLinks::startAttemptEnded);
    QObject::connect(&gadget, &SearchGadget::peerMessage, &links, &DesktopLinks::handlePeerLine);
    QObject::connect(&links, &DesktopLinks::peerWordReceived, &form, &SearchForm::handlePeerWord);
    // A search from the command line: taken as the user's own Start, and like a peer word ignored
    // while a search runs.
    QObject::connect(&links, &DesktopLinks::peerSearchReceived, &run,
        [&gadget, &form, &run](const SearchParameters &search) {
            if (run.isBusy() || run.starting())
                return;
            gadget.bringToFront();
            form.restore(search);
            run.startClicked();
        });
}

} // namespace

void wireGadget(SearchGadget &gadget, GadgetAssembly &assembly, DesktopLinks &links)
{
    wireGridAndForm(gadget, assembly);
    wireFlowsAndRun(gadget, assembly, links);
}

void wireMenu(SearchGadget &gadget, GadgetMenu &menu, DesktopLinks &links)
{
    gadget.keys().setHandler(KeyCommand::ContextMenu, [&menu](Qt::Key) {
        menu.popupFromKeyboard();
        return true;
    });
    QObject::connect(&menu, &GadgetMenu::settingsRequested, &menu, &GadgetMenu::openSettings);
    QObject::connect(&menu, &GadgetMenu::helpRequested, &gadget, &SearchGadget::showHelp);
    QObject::connect(&menu, &GadgetMenu::quitRequested, &gadget, &SearchGadget::exitGadget);
    QObject::connect(&links, &DesktopLinks::settingsRequested, &menu, &GadgetMenu::openSettings);
    // The server is looked up once at start; a changed choice is looked up again for the next
    // search. Proxy, sounds and dial-up are read afresh whenever they are used.
    QObject::connect(&menu, &GadgetMenu::settingsSaved, &gadget, [&gadget] {
        GadgetState &state = gadget.state();
        state.fServerBase = gadget.settings().serverBase(state.fPathToDog);
    });
}
