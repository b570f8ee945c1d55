// Shows a results page: restores a saved search's form, fills the grid, and shows either the
// results, the "nothing matches" / error panel, or nothing; starts the advertisement fetch.
#pragma once

#include "results/resultspage.h"

#include <QString>

class GadgetPanels;
class HttpTransfer;
class QLabel;
class ResultsGrid;
class SearchForm;
class TipLine;
struct FormState;
struct GadgetState;
struct ResultsGridState;

class ResultsLoader final
{
public:
    // The parts a page touches; all must outlive the loader. form may be null (no restoring).
    struct Parts {
        GadgetState *state = nullptr;
        FormState *formState = nullptr;
        SearchForm *form = nullptr;
        ResultsGrid *grid = nullptr;
        ResultsGridState *gridState = nullptr;
        GadgetPanels *panels = nullptr;
        TipLine *tips = nullptr;
        HttpTransfer *transfer = nullptr;
    };

    static constexpr int kTipConnectingToServer = 34;
    static const QString kFewerHintText;
    static const QString kOpHintText;
    // Shown in the bad-results panel and on the tip line for a page that gives nothing to show.
    static const QString kUnreadablePageText;

    explicit ResultsLoader(const Parts &parts);

    // name is "results" (the current search) or a saved search's display name. The caller
    // switches the grid's redrawing off around the call.
    PageStatus loadResultsPage(const QString &name);

    // The bad-results panel's texts (children of badResults, made on first use).
    QLabel *errorString() const { return m_errorString; }
    QLabel *fewerHint() const { return m_fewerHint; }
    QLabel *opHint() const { return m_opHint; }

    // "results" → "results"; a saved search's name → its folder name (trimmed, blanks as "+").
    static QString folderName(const QString &name);

private:
    void applyHeader(const ResultsPage &page, const QString &name);
    void showBadResults(const ResultsPage &page);

    Parts m_parts;
    QLabel *m_errorString = nullptr;
    QLabel *m_fewerHint = nullptr;
    QLabel *m_opHint = nullptr;
};
