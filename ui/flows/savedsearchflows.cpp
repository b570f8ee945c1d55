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

const QString kResults = QStringLiteral("results");
const QString kSaveBox = QStringLiteral("saveBox");
const QString kReplaceBox = QStringLiteral("replaceBox");
const QString kChooseBox = QStringLiteral("chooseBox");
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
const QString SavedSearchFlows::kDownloaderNotStarted = QStringLiteral("The downloader could not be started.");
const QString SavedSearchFlows::kSearchSaved = QStringLiteral("Search saved successfully.");
const QString SavedSearchFlows::kInvalidName
    = QStringLiteral("Invalid Search Name. Please enter a different name.");
const QString SavedSearchFlows::kDiskFault = QString(kDiskFaultMessage);

SavedSearchFlows::SavedSearchFlows(
    GadgetState &state, SavedSearchFlowsHost &host, const Panels &panels, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_host(host)
    , m_chooseBox(panels.chooseBox)
    , m_saveBox(panels.saveBox)
    , m_replaceBox(panels.replaceBox)
    , m_fileList(panels.fileList)
    , m_findName(panels.findName)
{
    attach(m_saveBox, "screenSave", Control::ScreenSave);
    attach(m_saveBox, "screenSaveLbl", Control::ScreenSave);
    attach(m_saveBox, "saveCancel", Control::SaveCancel);
    attach(m_saveBox, "saveCancelLbl", Control::SaveCancel);
    attach(m_chooseBox, "screenOK", Control::ScreenOK);
    attach(m_chooseBox, "screenOKlbl", Control::ScreenOK);
    attach(m_chooseBox, "screenCancel", Control::ScreenCancel);
    attach(m_chooseBox, "screenCancelLbl", Control::ScreenCancel);
    attach(m_replaceBox, "Image3", Control::Replace);
    attach(m_replaceBox, "Label7", Control::Replace);
    attach(m_replaceBox, "Image1", Control::ReplaceCancel);
    attach(m_replaceBox, "Label2", Control::ReplaceCancel);
    if (m_chooseBox)
        m_screenOKlbl = m_chooseBox->findChild<QWidget *>(QStringLiteral("screenOKlbl"));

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
        m_host.setButtonLook(SavedSearchFlowsHost::Button::New, QString());
        newAction();
    });
}

SavedSearchFlows::~SavedSearchFlows() = default;

void SavedSearchFlows::attach(QWidget *box, const char *name, Control control)
{
    if (!box)
        return;
    QWidget *w = box->findChild<QWidget *>(QString::fromLatin1(name));
    if (!w) {
        qCWarning(lcFlows) << "panel control missing:" << name;
        return;
    }
    w->setProperty(kControlProperty, int(control));
    w->installEventFilter(this);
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
    m_host.beep();
    m_host.showMessage(text);
}

QList<qint32> SavedSearchFlows::checkFlags() const
{
    QList<qint32> flags;
    const QList<SavedSearchFlowsHost::GridRow> rows = m_host.gridRows();
    flags.reserve(rows.size());
    for (const SavedSearchFlowsHost::GridRow &row : rows)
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

bool SavedSearchFlows::pressButton(SavedSearchFlowsHost::Button button)
{
    using Button = SavedSearchFlowsHost::Button;
    if (m_host.isBusy())
        return false;
    switch (button) {
    case Button::New:
        m_host.setButtonLook(Button::New, QStringLiteral("newDown"));
        m_newPress.start();
        return true;
    case Button::Save:
        m_host.setButtonLook(Button::Save, QStringLiteral("saveDown"));
        m_host.setButtonLook(Button::Delete, QString());
        m_host.setButtonLook(Button::Open, QString());
        saveAction();
        return true;
    case Button::Delete:
        m_host.setButtonLook(Button::Delete, QStringLiteral("deleteDown"));
        m_host.setButtonLook(Button::Open, QString());
        m_host.setButtonLook(Button::Save, QString());
        deleteAction();
        return true;
    case Button::Open:
        m_host.setButtonLook(Button::Open, QStringLiteral("openDown"));
        m_host.setButtonLook(Button::Delete, QString());
        m_host.setButtonLook(Button::Save, QString());
        openAction();
        return true;
    }
    return false;
}

void SavedSearchFlows::chooseAction(Mode mode)
{
    if (m_host.isBusy())
        return;
    const bool opening = mode == Mode::Open;
    bool &mine = opening ? m_state.fOpening : m_state.fDeleting;
    bool &other = opening ? m_state.fDeleting : m_state.fOpening;
    const auto button = opening ? SavedSearchFlowsHost::Button::Open : SavedSearchFlowsHost::Button::Delete;

    m_host.playGadgetSound(QString::fromLatin1(opening ? platform::sounds::Open : platform::sounds::Delete));
    if (isShown(m_saveBox))
        m_host.setPanelVisible(kSaveBox, false);
    const bool switching = other;
    if (other) {
        // Open in the other mode: the panel is read again for this one, the grid stays hidden.
        m_host.closeChoosePanel(true);
        other = false;
    }
    if (mine) {
        // A second press of the same button ends the mode.
        m_host.setButtonLook(button, QString());
        m_host.closeChoosePanel(false);
        mine = false;
        return;
    }

    if (m_chooseBox)
        m_chooseBox->raise();
    other = false;
    mine = true;
    if (QLabel *okCaption = qobject_cast<QLabel *>(m_screenOKlbl.data()))
        okCaption->setText(opening ? QStringLiteral("open") : QStringLiteral("delete"));
    if (listSavedSearches()) {
        m_host.setChooseCaption(opening ? QStringLiteral("choose a search to open...")
                                        : QStringLiteral("choose a search to delete..."));
        m_host.showChoosePanel();
        return;
    }
    if (switching)
        m_host.closeChoosePanel(false); // the panel stays shut: the results come back
    message(opening ? kNothingToOpen : kNothingToDelete);
    m_host.setButtonLook(button, QString());
    // The panel never opened: the next press lists again rather than ending a mode the user
    // cannot see.
    mine = false;
}

void SavedSearchFlows::saveAction()
{
    if (m_host.searchTransferActive())
        return;
    if (m_host.adTransferActive())
        m_host.cancelSearch();
    m_host.playGadgetSound(QString::fromLatin1(platform::sounds::Save));
    m_host.cancelTransientPanels();
    if (!m_state.fResultsValid) {
        message(kNothingToSave);
        m_host.setButtonLook(SavedSearchFlowsHost::Button::Save, QString());
        return;
    }
    if (m_saveBox)
        m_saveBox->raise();
    m_host.setPanelVisible(kSaveBox, true);
    if (m_findName) {
        m_findName->setFocus(Qt::OtherFocusReason);
        m_findName->selectAll();
    }
}

void SavedSearchFlows::newAction()
{
    if (m_host.isBusy())
        return;
    m_host.playGadgetSound(QString::fromLatin1(platform::sounds::New));
    newAction(noSound);
}

void SavedSearchFlows::newAction(NoSound)
{
    if (m_host.isBusy())
        return;
    m_host.cancelTransientPanels();
    m_host.setPanelVisible(kResults, false);
    m_host.clearResults();
    m_host.prepareFieldsForType(m_host.fCurrentType());
    m_state.fResultsValid = false;
    m_state.fResultsOnDisplay = false;
    m_host.updateDownloadButton();
    // The files of the current search stay on disk until the next search or opened search.
}

// --- Save and replace -------------------------------------------------------------------------

void SavedSearchFlows::saveSearch()
{
    // The current-search folder is renamed: never while a transfer is writing into it.
    if (m_host.isBusy())
        return;
    const QString name = m_findName ? m_findName->text() : QString();
    handleSaveResult(store().saveSearch(name, checkFlags()));
}

void SavedSearchFlows::replaceSavedSearch()
{
    if (m_host.isBusy())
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
        m_host.setPanelVisible(kSaveBox, false);
        message(kSearchSaved);
        m_state.fResultsValid = false;
        return;
    case SaveResult::Exists:
        // Nothing on disk has changed: ask first.
        m_state.pendingReplacement = store().pendingReplacePath();
        m_host.setPanelVisible(kSaveBox, false);
        if (m_replaceBox)
            m_replaceBox->raise();
        m_host.setPanelVisible(kReplaceBox, true);
        if (m_replaceBox)
            m_replaceBox->setFocus(Qt::OtherFocusReason);
        return;
    case SaveResult::NothingToSave:
        // The current-search folder is gone: there is nothing a new name would help with.
        m_host.setPanelVisible(kSaveBox, false);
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
        m_host.setPanelVisible(kReplaceBox, false);
}

void SavedSearchFlows::saveCancel()
{
    m_host.setPanelVisible(kSaveBox, false);
    if (m_findName)
        m_findName->clear();
}

void SavedSearchFlows::replaceCancel()
{
    m_host.setButtonLook(SavedSearchFlowsHost::Button::Save, QString());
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
    if (m_host.isBusy()) {
        m_host.closeChoosePanel(false);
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
        m_host.setPanelVisible(kResults, false);
        m_host.setPanelVisible(kChooseBox, false);
        m_host.clearResults();
        m_host.setGridRedraw(false);
        gridShown = m_host.loadResultsPage(name);
        m_host.setGridRedraw(true);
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
    m_host.closeChoosePanel(false);
    m_state.fDeleting = false;
    m_state.fOpening = false;
}

void SavedSearchFlows::chooseOK()
{
    openOrDeleteChosen();
    m_host.setButtonLook(SavedSearchFlowsHost::Button::Open, QString());
    m_host.setButtonLook(SavedSearchFlowsHost::Button::Delete, QString());
}

void SavedSearchFlows::chooseCancel()
{
    m_host.closeChoosePanel(false);
    m_state.fOpening = false;
    m_state.fDeleting = false;
    m_host.setButtonLook(SavedSearchFlowsHost::Button::Open, QString());
    m_host.setButtonLook(SavedSearchFlowsHost::Button::Delete, QString());
}

// --- Keys -------------------------------------------------------------------------------------

bool SavedSearchFlows::handleEnter()
{
    if (isShown(m_chooseBox)) {
        chooseOK();
        return true;
    }
    if (isShown(m_saveBox) && m_host.fFocusName() == kFindName && !isShown(m_replaceBox)) {
        saveSearch();
        return true;
    }
    if (isShown(m_replaceBox) && m_host.fFocusName() == kReplaceBox) {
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
    if (m_host.isBusy())
        return;
    const QList<SavedSearchFlowsHost::GridRow> gridRows = m_host.gridRows();
    QList<CacheSiteRow> rows;
    rows.reserve(gridRows.size());
    bool anyChecked = false;
    bool anyDeliverable = false;
    for (const SavedSearchFlowsHost::GridRow &row : gridRows) {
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
            m_host.setFocusName(kFileListName);
        return false;
    }
    if (watched == m_replaceBox) {
        if (type == QEvent::FocusIn) {
            m_host.setFocusName(kReplaceBox);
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
