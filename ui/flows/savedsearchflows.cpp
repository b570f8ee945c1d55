// The file buttons' flows through the save, choose and replace panels, and the downloader hand-off.
#include "ui/flows/savedsearchflows.h"

#include "platform/paths.h"
#include "platform/sound.h"
#include "saved/cachesite.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTableWidget>
#include <QUrl>

Q_LOGGING_CATEGORY(lcFlows, "trawlix.ui.flows")

namespace {

const char kControlProperty[] = "trawlixFlowControl";

// The focus names the form keeps for the flows' controls.
const QString kReplaceBox = QStringLiteral("replaceBox");
const QString kFileListName = QStringLiteral("fileList");
const QString kFindName = QStringLiteral("findName");

// The fileList item's name for opening and deleting its saved search.
constexpr int kOpeningNameRole = Qt::UserRole;

// A link the downloader's list can carry: a web or ftp address that cannot end its item early.
// A results page is outside input; anything else would hand the downloader a local file or a
// tag of the page's choosing.
bool isDeliverableLink(const QString &link)
{
    QUrl url;
    if (!platform::Shell::isOpenableUrl(link, &url) || url.scheme() == QLatin1String("mailto"))
        return false;
    return !link.contains(QLatin1Char('<')) && !link.contains(QLatin1Char('>'));
}

} // namespace

const QString SavedSearchFlows::kNothingToOpen = QStringLiteral("Nothing to open.");
const QString SavedSearchFlows::kNothingToDelete = QStringLiteral("Nothing to delete.");
const QString SavedSearchFlows::kNothingToSave = QStringLiteral("Nothing to save.");
const QString SavedSearchFlows::kNothingToDownload = QStringLiteral("Nothing to download.");
const QString SavedSearchFlows::kDownloaderNotStarted
    = QStringLiteral("The downloader could not be started.");
const QString SavedSearchFlows::kSearchSaved = QStringLiteral("Search saved successfully.");
const QString SavedSearchFlows::kInvalidName
    = QStringLiteral("Invalid Search Name. Please enter a different name.");
const QString SavedSearchFlows::kDiskFault = QString(kDiskFaultMessage);

SavedSearchFlows::SavedSearchFlows(GadgetState &state, TransferBusy transferBusy, GridRowsReader gridRows,
    const Panels &panels, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_transferBusy(std::move(transferBusy))
    , m_gridRows(std::move(gridRows))
    , m_results(panels.results)
    , m_chooseBox(panels.chooseBox)
    , m_saveBox(panels.saveBox)
    , m_replaceBox(panels.replaceBox)
    , m_fileList(panels.fileList)
    , m_findName(panels.findName)
    , m_screenOKlbl(panels.screenOK.caption)
{
    attach(panels.screenSave, Control::ScreenSave);
    attach(panels.saveCancel, Control::SaveCancel);
    attach(panels.screenOK, Control::ScreenOK);
    attach(panels.screenCancel, Control::ScreenCancel);
    attach(panels.replaceOK, Control::Replace);
    attach(panels.replaceCancel, Control::ReplaceCancel);

    if (m_fileList) {
        // The list is only chosen from: no editing, one row at a time.
        m_fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
        m_fileList->installEventFilter(this);
        m_fileList->viewport()->installEventFilter(this);
    }
    if (m_replaceBox) {
        // The panel holds the focus itself so that Enter confirms and a click elsewhere closes it.
        m_replaceBox->setFocusPolicy(Qt::StrongFocus);
        m_replaceBox->installEventFilter(this);
    }

    m_newPress.setSingleShot(true);
    m_newPress.setInterval(kNewPressMs);
    connect(&m_newPress, &QTimer::timeout, this, [this] {
        setButtonLook(Button::New, QString());
        newAction();
    });
}

SavedSearchFlows::~SavedSearchFlows() = default;

void SavedSearchFlows::attach(const PanelButton &button, Control control)
{
    for (QWidget *w : { button.image, static_cast<QWidget *>(button.caption) }) {
        if (!w) {
            qCWarning(lcFlows) << "panel control missing:" << int(control);
            continue;
        }
        w->setProperty(kControlProperty, int(control));
        w->installEventFilter(this);
    }
}

SavedSearchStore &SavedSearchFlows::store()
{
    // The install folder is known only after the first activation.
    if (!m_store || m_storeDir != m_state.fPathToDog) {
        m_store = std::make_unique<SavedSearchStore>(m_state.fPathToDog);
        m_storeDir = m_state.fPathToDog;
    }
    return *m_store;
}

bool SavedSearchFlows::isShown(const QWidget *w) const
{
    return w && !w->isHidden();
}

void SavedSearchFlows::message(const QString &text)
{
    emit beepRequested();
    emit messageRequested(text);
}

QList<qint32> SavedSearchFlows::checkFlags() const
{
    QList<qint32> flags;
    const QList<GridRow> rows = m_gridRows ? m_gridRows() : QList<GridRow> {};
    flags.reserve(rows.size());
    for (const GridRow &row : rows)
        flags.append(row.check);
    return flags;
}

// --- The four file buttons --------------------------------------------------------------------

void SavedSearchFlows::openAction()
{
    chooseAction(Mode::Open);
}

void SavedSearchFlows::deleteAction()
{
    chooseAction(Mode::Delete);
}

bool SavedSearchFlows::pressButton(Button button)
{
    if (isBusy())
        return false;
    switch (button) {
    case Button::New:
        setButtonLook(Button::New, QStringLiteral("newDown"));
        m_newPress.start();
        return true;
    case Button::Save:
        setButtonLook(Button::Save, QStringLiteral("saveDown"));
        setButtonLook(Button::Delete, QString());
        setButtonLook(Button::Open, QString());
        saveAction();
        return true;
    case Button::Delete:
        setButtonLook(Button::Delete, QStringLiteral("deleteDown"));
        setButtonLook(Button::Open, QString());
        setButtonLook(Button::Save, QString());
        deleteAction();
        return true;
    case Button::Open:
        setButtonLook(Button::Open, QStringLiteral("openDown"));
        setButtonLook(Button::Delete, QString());
        setButtonLook(Button::Save, QString());
        openAction();
        return true;
    }
    return false;
}

void SavedSearchFlows::chooseAction(Mode mode)
{
    if (isBusy())
        return;
    const bool opening = mode == Mode::Open;
    bool &mine = opening ? m_state.fOpening : m_state.fDeleting;
    bool &other = opening ? m_state.fDeleting : m_state.fOpening;
    const Button button = opening ? Button::Open : Button::Delete;

    emit soundRequested(QString::fromLatin1(opening ? platform::sounds::Open : platform::sounds::Delete));
    if (isShown(m_saveBox))
        emit panelVisibilityRequested(m_saveBox, false);
    const bool switching = other;
    if (other) {
        // Open in the other mode: the panel is read again for this one, the grid stays hidden.
        emit choosePanelCloseRequested(true);
        other = false;
    }
    if (mine) {
        // A second press of the same button ends the mode.
        setButtonLook(button, QString());
        emit choosePanelCloseRequested(false);
        mine = false;
        return;
    }

    if (m_chooseBox)
        m_chooseBox->raise();
    other = false;
    mine = true;
    if (m_screenOKlbl)
        m_screenOKlbl->setText(opening ? QStringLiteral("open") : QStringLiteral("delete"));
    if (listSavedSearches()) {
        emit chooseCaptionChanged(opening ? QStringLiteral("choose a search to open...")
                                          : QStringLiteral("choose a search to delete..."));
        emit choosePanelShowRequested();
        return;
    }
    if (switching)
        emit choosePanelCloseRequested(false); // the panel stays shut: the results come back
    message(opening ? kNothingToOpen : kNothingToDelete);
    setButtonLook(button, QString());
    // The panel never opened: the next press lists again rather than ending a mode the user
    // cannot see.
    mine = false;
}

void SavedSearchFlows::saveAction()
{
    if (m_transferBusy(0))
        return;
    if (m_transferBusy(1))
        emit cancelSearchRequested();
    emit soundRequested(QString::fromLatin1(platform::sounds::Save));
    emit transientPanelsCancelRequested();
    if (!m_state.fResultsValid) {
        message(kNothingToSave);
        setButtonLook(Button::Save, QString());
        return;
    }
    if (m_saveBox)
        m_saveBox->raise();
    emit panelVisibilityRequested(m_saveBox, true);
    if (m_findName) {
        m_findName->setFocus(Qt::OtherFocusReason);
        m_findName->selectAll();
    }
}

void SavedSearchFlows::newAction()
{
    if (isBusy())
        return;
    emit soundRequested(QString::fromLatin1(platform::sounds::New));
    newAction(noSound);
}

void SavedSearchFlows::newAction(NoSound)
{
    if (isBusy())
        return;
    emit transientPanelsCancelRequested();
    emit panelVisibilityRequested(m_results, false);
    emit resultsClearRequested();
    emit fieldsResetRequested(m_state.fCurrentType);
    m_state.fResultsValid = false;
    m_state.fResultsOnDisplay = false;
    emit resultsReset();
    // The files of the current search stay on disk until the next search or opened search.
}

// --- Save and replace -------------------------------------------------------------------------

void SavedSearchFlows::saveSearch()
{
    // The current-search folder is renamed: never while a transfer is writing into it.
    if (isBusy())
        return;
    const QString name = m_findName ? m_findName->text() : QString();
    handleSaveResult(store().saveSearch(name, checkFlags()));
}

void SavedSearchFlows::replaceSavedSearch()
{
    if (isBusy())
        return;
    const QString name = m_findName ? m_findName->text() : QString();
    const SaveResult result = store().replaceSavedSearch(name, checkFlags());
    forgetPendingReplace();
    hideReplacePanel();
    handleSaveResult(result);
}

void SavedSearchFlows::handleSaveResult(SaveResult result)
{
    switch (result) {
    case SaveResult::Saved:
        emit panelVisibilityRequested(m_saveBox, false);
        message(kSearchSaved);
        m_state.fResultsValid = false;
        return;
    case SaveResult::Exists:
        // Nothing on disk has changed: ask first.
        m_state.pendingReplacement = store().pendingReplacePath();
        emit panelVisibilityRequested(m_saveBox, false);
        if (m_replaceBox)
            m_replaceBox->raise();
        emit panelVisibilityRequested(m_replaceBox, true);
        if (m_replaceBox)
            m_replaceBox->setFocus(Qt::OtherFocusReason);
        return;
    case SaveResult::NothingToSave:
        // The current-search folder is gone: there is nothing a new name would help with.
        emit panelVisibilityRequested(m_saveBox, false);
        message(kNothingToSave);
        m_state.fResultsValid = false;
        return;
    case SaveResult::InvalidName:
        // The panel stays open with the typed name so that it can be corrected.
        message(kInvalidName);
        return;
    case SaveResult::Failed:
        // Nothing was saved or replaced; once there is room the same name can be tried again.
        message(kDiskFault);
        return;
    }
}

void SavedSearchFlows::forgetPendingReplace()
{
    store().forgetPendingReplace();
    m_state.pendingReplacement.clear();
}

void SavedSearchFlows::hideReplacePanel()
{
    if (isShown(m_replaceBox))
        emit panelVisibilityRequested(m_replaceBox, false);
}

void SavedSearchFlows::saveCancel()
{
    emit panelVisibilityRequested(m_saveBox, false);
    if (m_findName)
        m_findName->clear();
}

void SavedSearchFlows::replaceCancel()
{
    setButtonLook(Button::Save, QString());
    hideReplacePanel();
    forgetPendingReplace();
}

// --- The choose panel -------------------------------------------------------------------------

bool SavedSearchFlows::listSavedSearches()
{
    if (!m_fileList)
        return false;
    m_fileList->clearContents();
    m_fileList->setRowCount(0);
    const QList<SavedSearchStore::Entry> entries = store().savedSearches();
    if (entries.isEmpty())
        return false;
    m_fileList->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        auto *item = new QTableWidgetItem(entries.at(row).displayName);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Opened and deleted by a name that leads back to this very folder.
        item->setData(kOpeningNameRole, openingNameFor(entries.at(row).folderName));
        m_fileList->setItem(row, 0, item);
    }
    m_fileList->setColumnWidth(0, kFileListColumnWidth);
    m_fileList->setCurrentCell(0, 0);
    return true;
}

void SavedSearchFlows::openOrDeleteChosen()
{
    QString name;
    if (m_fileList && m_fileList->currentRow() >= 0) {
        if (const QTableWidgetItem *item = m_fileList->item(m_fileList->currentRow(), 0)) {
            const QVariant opening = item->data(kOpeningNameRole);
            name = opening.isValid() ? opening.toString() : item->text();
        }
    }
    // The grid and the current-search folder change here: never under a running transfer (a
    // search started by its key while the panel was open). The panel just closes.
    if (isBusy()) {
        emit choosePanelCloseRequested(false);
        m_state.fDeleting = false;
        m_state.fOpening = false;
        return;
    }

    if (m_state.fDeleting && !name.isEmpty()) {
        if (!store().deleteSavedSearch(name))
            qCDebug(lcFlows) << "could not delete all of" << name;
    }
    bool gridShown = true;
    if (m_state.fOpening && !name.isEmpty()) {
        emit panelVisibilityRequested(m_results, false);
        emit panelVisibilityRequested(m_chooseBox, false);
        emit resultsClearRequested();
        emit gridRedrawRequested(false);
        // The page is shown before the signal returns; the grid is up again only when the page
        // had rows to show.
        emit savedPageRequested(name);
        gridShown = isShown(m_results);
        emit gridRedrawRequested(true);
        // A saved search without its page leaves the current search's files alone.
        store().copyToResults(name);
        if (m_fileList) {
            m_fileList->clearContents();
            m_fileList->setRowCount(0);
        }
    }
    if (m_state.fOpening) {
        m_state.fResultsValid = false;
        // A "nothing matches" or error page keeps its panel: closing the choose panel must not
        // bring the empty grid up over it.
        m_state.fResultsOnDisplay = gridShown;
    }
    emit choosePanelCloseRequested(false);
    m_state.fDeleting = false;
    m_state.fOpening = false;
}

void SavedSearchFlows::chooseOK()
{
    openOrDeleteChosen();
    setButtonLook(Button::Open, QString());
    setButtonLook(Button::Delete, QString());
}

void SavedSearchFlows::chooseCancel()
{
    emit choosePanelCloseRequested(false);
    m_state.fOpening = false;
    m_state.fDeleting = false;
    setButtonLook(Button::Open, QString());
    setButtonLook(Button::Delete, QString());
}

// --- Keys -------------------------------------------------------------------------------------

bool SavedSearchFlows::handleEnter()
{
    if (isShown(m_chooseBox)) {
        chooseOK();
        return true;
    }
    if (isShown(m_saveBox) && m_state.fFocusName == kFindName && !isShown(m_replaceBox)) {
        saveSearch();
        return true;
    }
    if (isShown(m_replaceBox) && m_state.fFocusName == kReplaceBox) {
        replaceSavedSearch();
        return true;
    }
    return false;
}

SavedSearchFlows::EscapeOutcome SavedSearchFlows::handleEscape()
{
    if (isShown(m_saveBox) && !isShown(m_replaceBox)) {
        saveCancel();
        return { true, false };
    }
    if (isShown(m_replaceBox)) {
        hideReplacePanel();
        forgetPendingReplace();
        return { true, false };
    }
    if (m_state.fChooseOpen) {
        chooseCancel();
        return { true, true };
    }
    return {};
}

// --- Download ---------------------------------------------------------------------------------

void SavedSearchFlows::downloadAction()
{
    if (isBusy())
        return;
    const QList<GridRow> gridRows = m_gridRows ? m_gridRows() : QList<GridRow> {};
    QList<CacheSiteRow> rows;
    rows.reserve(gridRows.size());
    bool anyChecked = false;
    bool anyDeliverable = false;
    for (const GridRow &row : gridRows) {
        const bool deliverable = row.check != 0 && isDeliverableLink(row.link);
        anyChecked = anyChecked || row.check != 0;
        anyDeliverable = anyDeliverable || deliverable;
        rows.append({ row.link, deliverable });
    }
    if (!anyChecked)
        return;
    // Checked mail or local links leave no page to fetch: an empty list would start the
    // downloader for nothing.
    if (!anyDeliverable) {
        message(kNothingToDownload);
        return;
    }
    // A list that cannot be written still starts the downloader: it shows what it has.
    writeCacheSiteFile(cacheSitePath(m_state.fPathToDog), rows);
    const QString program = platform::dataPath(m_state.fPathToDog, QStringLiteral("\\RufoDownloader.exe"));
    // A downloader that is missing or cannot run would otherwise leave the button looking dead.
    if (!m_shell.startDetached(program, { QStringLiteral("start,4") }))
        message(kDownloaderNotStarted);
}

// --- Events of the panel controls -------------------------------------------------------------

void SavedSearchFlows::trigger(Control control)
{
    switch (control) {
    case Control::ScreenSave:
        saveSearch();
        break;
    case Control::SaveCancel:
        saveCancel();
        break;
    case Control::ScreenOK:
        chooseOK();
        break;
    case Control::ScreenCancel:
        chooseCancel();
        break;
    case Control::Replace:
        replaceSavedSearch();
        break;
    case Control::ReplaceCancel:
        replaceCancel();
        break;
    case Control::None:
        break;
    }
}

void SavedSearchFlows::followPointer(QPoint viewportPos)
{
    if (!m_fileList || m_fileList->rowCount() == 0)
        return;
    const int row = m_fileList->rowAt(viewportPos.y());
    if (row >= 0 && row != m_fileList->currentRow())
        m_fileList->setCurrentCell(row, 0);
}

bool SavedSearchFlows::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();

    if (m_fileList && watched == m_fileList->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            followPointer(static_cast<QMouseEvent *>(event)->position().toPoint());
        } else if (type == QEvent::MouseMove) {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (me->buttons() & Qt::LeftButton)
                followPointer(me->position().toPoint());
        } else if (type == QEvent::MouseButtonDblClick) {
            chooseOK();
            return true;
        }
        return false;
    }
    if (watched == m_fileList) {
        if (type == QEvent::FocusIn)
            m_state.fFocusName = kFileListName;
        return false;
    }
    if (watched == m_replaceBox) {
        if (type == QEvent::FocusIn) {
            m_state.fFocusName = kReplaceBox;
        } else if (type == QEvent::FocusOut) {
            // Switching to another program is not the user turning away from the question.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                hideReplacePanel(); // the folder waiting to be replaced is remembered
        }
        return false;
    }

    const QVariant controlProperty = watched->property(kControlProperty);
    if (!controlProperty.isValid())
        return false;
    const auto control = Control(controlProperty.toInt());
    switch (type) {
    case QEvent::MouseButtonPress: {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            m_pressedOn = watched;
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // The second click of a double-click is not a second click: one save, not a save and a
        // replace question.
        return true;
    case QEvent::MouseButtonRelease: {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return true;
        const bool sameControl = m_pressedOn == watched;
        m_pressedOn = nullptr;
        const auto *w = qobject_cast<QWidget *>(watched);
        // A click is a release over the control that was pressed.
        if (sameControl && w && w->rect().contains(me->position().toPoint()))
            trigger(control);
        return true;
    }
    default:
        return false;
    }
}
