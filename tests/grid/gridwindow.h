// A window stand-in for the results grid: the state the grid reads, and a record of what it asks
// the window for, connected to the grid's signals as the program connects them.
#pragma once

#include "app/gridhooks.h"
#include "results/grid/resultsgrid.h"
#include "search/transferstate.h"
#include "ui/gadgetstate.h"

#include <QList>
#include <QPair>
#include <QStringList>

class GridWindow final
{
public:
    GridWindow()
    {
        state.fCurrentType = 6; // web
        state.fFocusName = QStringLiteral("results");
        state.fResultsValid = true;
        state.fScrollBarWidth = 16;
    }

    GadgetState state;
    TransferState transfer;
    QList<QPair<int, QString>> tips; // tip number, text ("" when the table text applies)
    QStringList messages;

    void setBusy(bool busy) { transfer.gSockBusy[0] = busy; }
    // The grid asks this window as the program's window is asked.
    ResultsGrid::Hooks hooks() const { return gridHooks(state, transfer); }

    void attach(ResultsGrid &grid)
    {
        QObject::connect(&grid, &ResultsGrid::tipRequested, &grid,
            [this](int tipNum, const std::optional<QString> &tipString) {
                tips.append({ tipNum, tipString.value_or(QString()) });
            });
        QObject::connect(
            &grid, &ResultsGrid::messageRequested, &grid, [this](const QString &text) { messages << text; });
        QObject::connect(&grid, &ResultsGrid::resultsChanged, &grid, [this] { state.fResultsValid = true; });
        QObject::connect(&grid, &ResultsGrid::focusNameChanged, &grid,
            [this](const QString &name) { state.fFocusName = name; });
    }
};
