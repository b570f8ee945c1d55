// What the results grid needs from the gadget window: its shared state, tips and messages.
#pragma once

#include <QString>
#include <optional>

// The grid's pointer state. The window owns it and hands it to the grid by reference. What is
// check-marked is not kept here: the grid's check column is the one record of it
// (ResultsGrid::noResultChecked and its checksChanged signal).
struct ResultsGridState {
    int fPressedRow = 0; // row of the last mouse down on the grid
    int fPressedZone = -1; // icon-cell zone pressed: -1 none, 0 check, 1 open, 2 expand
    bool fZoneArmed = false; // the pointer is still over the pressed zone
    bool fGridClicked = false; // clicked, and the grid has kept the focus since
    bool fNoneChecked = true; // unused: ask the grid (ResultsGrid::noResultChecked)
};

// The window side of the grid. Every call is made on the user-interface thread.
class ResultsGridHost
{
public:
    virtual ~ResultsGridHost() = default;

    // Window state the grid reads.
    virtual int fCurrentType() const = 0; // search type index (SearchType), -1 for none
    virtual bool fChooseOpen() const = 0; // the open/delete choose panel is up
    virtual QString fFocusName() const = 0; // name of the control that has the focus
    virtual bool fResultsValid() const = 0;
    virtual bool fResultsOnDisplay() const = 0;
    virtual bool isBusy() const = 0; // a transfer is running
    virtual int fPageRows() const = 0; // rows visible below the top row (5, or 3 compact)
    virtual QString fPathToDog() const = 0; // install folder, root of the launch file
    virtual int twipsPerPixel() const = 0;
    virtual int fScrollBarWidth() const = 0; // vertical scroll bar width, pixels
    virtual int fResultsColWidth() const = 0; // text column base width, twips (6445)

    // Window state the grid writes.
    virtual void setFocusName(const QString &name) = 0;
    virtual void setResultsValid(bool valid) = 0; // check marks changed: the results need saving

    // Actions.
    virtual void ShowTip(int tipNum, const std::optional<QString> &tipString = std::nullopt) = 0;
    // The message strip under the results: shown with its timer, it goes away by itself.
    virtual void showMessage(const QString &text) = 0;
};
