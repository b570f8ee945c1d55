// Shows a results page in the window: form restore, grid rows, the panels, the advertisement.
#include "app/resultsloader.h"

#include "platform/paths.h"
#include "results/grid/resultsgrid.h"
#include "saved/checkfile.h"
#include "saved/savedsearchstore.h"
#include "search/httptransfer.h"
#include "search/restoredsearch.h"
#include "search/searchtypes.h"
#include "ui/form/formstate.h"
#include "ui/form/searchform.h"
#include "ui/gadgetstate.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

// The category is defined alongside the main window's code; this declaration lets page failures
// log under the same category.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

// The pointer shows the hourglass for as long as the page is read, whatever way the load ends.
struct WaitCursor {
    // Override cursors stack, so each WaitCursor pushes one cursor and its destructor pops exactly
    // that one, even on an early return.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The label's object name is what the constructor's findChild lookups search for. The panel must
// already have a layout, which the constructor makes sure of before calling this.
QLabel *panelLabel(QWidget *panel, const char *name, const QString &text)
{
    auto *label = new QLabel(text, panel);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgb(0,255,0); background: transparent; }"));
    panel->layout()->addWidget(label);
    return label;
}

} // namespace

const QString ResultsLoader::kFewerHintText = QStringLiteral("- with fewer search words");
const QString ResultsLoader::kOpHintText = QStringLiteral("- looking for any of the words");
const QString ResultsLoader::kUnreadablePageText
    = QStringLiteral("The search server sent a page that could not be read.");

// Each label is looked up by name first and made only if missing, so a second loader on the same
// panel reuses the labels rather than adding more.
ResultsLoader::ResultsLoader(const Parts &parts) : m_parts(parts)
{
    QFrame *panel = m_parts.panels->badResults();
    if (!panel->layout()) {
        auto *box = new QVBoxLayout(panel);
        box->setContentsMargins(12, 8, 12, 8);
    }
    m_errorString = panel->findChild<QLabel *>(QStringLiteral("errorString"));
    if (!m_errorString)
        m_errorString = panelLabel(panel, "errorString", QString());
    m_fewerHint = panel->findChild<QLabel *>(QStringLiteral("fewerHint"));
    if (!m_fewerHint)
        m_fewerHint = panelLabel(panel, "fewerHint", kFewerHintText);
    m_opHint = panel->findChild<QLabel *>(QStringLiteral("opHint"));
    if (!m_opHint)
        m_opHint = panelLabel(panel, "opHint", kOpHintText);
    // The stretch after the labels keeps them at the top of the panel rather than spread over its
    // height.
    static_cast<QVBoxLayout *>(panel->layout())->addStretch(1);
}

QString ResultsLoader::folderName(const QString &name)
{
    return folderNameFor(name);
}

PageStatus ResultsLoader::loadResultsPage(const QString &name)
{
    WaitCursor wait;
    GadgetState &state = *m_parts.state;
    ResultsGrid &grid = *m_parts.grid;
    // Only the exact name "results" means the current search; any other name is read as a saved
    // search.
    const bool current = name == QLatin1String("results");
    const SavedSearchStore store(state.fPathToDog);

    // A name that could leave the store gives no path: the page then simply fails to load.
    const QString pagePath = state.fPathToDog.isEmpty() ? QString() : store.pagePath(name);
    // The form's own state, when there is one, decides the current type; otherwise the gadget
    // state does.
    const int currentType = m_parts.formState ? m_parts.formState->fCurrentType : state.fCurrentType;
    // An empty path never reaches the reader: it becomes a Failed page, which the switch below
    // shows as unreadable.
    const ResultsPage page = [&] {
        if (!pagePath.isEmpty())
            return readResultsPage(pagePath, current ? PageKind::CurrentSearch : PageKind::SavedSearch,
                searchTypeAt(currentType) == SearchType::Stocks);
        ResultsPage none;
        none.status = PageStatus::Failed;
        return none;
    }();
    if (page.status == PageStatus::Failed)
        qCInfo(lcApp) << "results page not read:" << name << page.failure;

    // Only a saved search puts its stored query back into the form; the current search's form
    // already holds it.
    if (!current)
        applyHeader(page, name);

    if (!page.engineLabel.isEmpty()) {
        if (auto *label = m_parts.panels->resultsHeader()->findChild<QLabel *>(QStringLiteral("headerLabel")))
            label->setText(pageText(page.engineLabel));
        grid.setEngineLink(pageText(page.engineLink));
    }

    grid.addRows(page);
    // An advertisement needs both a row index of zero or more and a non-empty address.
    const bool hasAd = page.adRow >= 0 && !page.adUrl.isEmpty();
    if (hasAd && current) {
        // For the current search, the picture is fetched only after the grid is shown (see the
        // transfer below), so for now the tip line only says it is connecting.
        m_parts.tips->ShowTip(kTipConnectingToServer);
    } else if (hasAd) {
        // A saved search brings its own copy of the picture.
        grid.DisplayAd(store.adImagePath(name));
    }

    // A Results page with no rows does not take this path; it falls through to the unreadable case
    // in the switch.
    if (page.status == PageStatus::Results && grid.rowCount() > 0) {
        grid.drawAllRowIcons(1, 1);
        grid.refreshVisibleIcons();
        if (!current) {
            const QString checkPath = store.checkFilePath(name);
            if (!checkPath.isEmpty()) {
                // Saved check marks go into the check column row by row, so the icons are drawn
                // again afterwards to reflect them.
                if (const auto checks = readCheckFile(checkPath, grid.rowCount())) {
                    for (int row = 0; row < checks->size(); ++row)
                        grid.setCellText(row, ResultsGrid::CheckColumn, QString::number(checks->at(row)));
                    grid.refreshVisibleIcons();
                }
            }
        }
        const bool noneChecked = grid.noResultChecked();
        // The same flag is kept in both the grid state and the gadget state, so readers of either
        // see the same value.
        m_parts.gridState->fNoneChecked = noneChecked;
        state.fNoneChecked = noneChecked;
        grid.fitTextColumn();
        // When row 0 is hidden (height 0), row 1 is selected instead.
        grid.selectRow(grid.rowHeight(0) == 0 ? 1 : 0);
        m_parts.panels->setPanelVisible(&grid, true);
        grid.setFocus();
        grid.setRedraw(true);
        grid.viewport()->update();
        if (hasAd && current) {
            m_parts.transfer->startTransfer(page.adUrl,
                platform::dataPath(state.fPathToDog, QStringLiteral("\\Searches\\results\\ad.gif")), 0, 1);
        }
        return page.status;
    }

    switch (page.status) {
    case PageStatus::Nothing:
    case PageStatus::Error:
    case PageStatus::Unreachable: {
        grid.clearResults();
        const bool nothing = page.status == PageStatus::Nothing;
        QString typeName;
        const int searchFor = m_parts.formState ? m_parts.formState->fSearchFor : state.fSearchFor;
        const bool wordChoice = searchTypeInfo(currentType, typeName) == 0;
        m_fewerHint->setVisible(nothing);
        // The "any of the words" hint appears only for a nothing-matches page whose type info
        // returns 0 and whose search-for choice is not 1.
        m_opHint->setVisible(nothing && wordChoice && searchFor != 1);
        m_errorString->setText(badResultsText(page));
        m_parts.panels->setPanelVisible(m_parts.panels->badResults(), true);
        m_parts.panels->setPanelVisible(&grid, false);
        break;
    }
    // Results reaches here only when the grid has no rows.
    case PageStatus::Results:
    case PageStatus::Failed:
        // A malformed page, or one with neither rows nor a "nothing matches" or error record
        // (garbage, a truncated or foreign document), must not pass for an empty success.
        grid.clearResults();
        m_fewerHint->setVisible(false);
        m_opHint->setVisible(false);
        m_errorString->setText(kUnreadablePageText);
        m_parts.panels->setPanelVisible(m_parts.panels->badResults(), true);
        m_parts.panels->setPanelVisible(&grid, false);
        m_parts.tips->ShowTip(0, kUnreadablePageText);
        break;
    }
    return page.status;
}

void ResultsLoader::applyHeader(const ResultsPage &page, const QString &name)
{
    SearchForm *form = m_parts.form;
    if (!form)
        return;
    // With no form state the type is -1, and the restored search is built for that index.
    const int shown = m_parts.formState ? m_parts.formState->fCurrentType : -1;
    const RestoredSearch search = restoredSearch(page, searchTypeAt(shown));
    form->restore(search);
    // Selecting the type empties the save dialog's name; the restored search keeps its own.
    if (search.type) {
        if (QLineEdit *findName = m_parts.panels->findName())
            findName->setText(name);
    }
}
