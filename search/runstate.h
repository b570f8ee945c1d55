// The window's variables the search run reads and writes, owned by the window: its state holds
// the one copy and hands the run a reference.
#pragma once

#include <QString>

struct RunState {
    QString fPathToDog; // the installation folder
    QString fServerBase; // the search server's address and path
    bool fResultsValid = false; // a complete page of this search is on disk
    bool fResultsOnDisplay = false; // the grid shows a page's rows
};
