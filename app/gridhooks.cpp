// What the results grid asks of the window.
#include "app/gridhooks.h"

#include "search/searchtype.h"
#include "search/transferstate.h"
#include "ui/gadgetstate.h"

ResultsGrid::Hooks gridHooks(const GadgetState &state, const TransferState &transfer)
{
    ResultsGrid::Hooks hooks;
    hooks.busy = [&transfer] { return transfer.isBusy(); };
    // The result keys act while the grid has the focus, holds rows of a page on display and the
    // choose panel is shut.
    hooks.resultKeysAllowed = [&state] {
        return !state.fChooseOpen && state.fFocusName == QLatin1String("results")
            && (state.fResultsValid || state.fResultsOnDisplay);
    };
    hooks.peopleSearch = [&state] { return searchTypeAt(state.fCurrentType) == SearchType::People; };
    hooks.stocksSearch = [&state] { return searchTypeAt(state.fCurrentType) == SearchType::Stocks; };
    hooks.dataFolder = [&state] { return state.fPathToDog; };
    hooks.layout = [&state] {
        return ResultsGrid::Layout { state.fResultsColWidth, state.fScrollBarWidth, state.twipsPerPixel,
            state.fPageRows };
    };
    return hooks;
}
