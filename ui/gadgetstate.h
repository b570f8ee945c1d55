// State shared by the parts of the gadget window; SearchGadget owns one of each and hands them out.
#pragma once

#include "search/runstate.h"
#include "ui/form/formstate.h"

#include <QString>
#include <QStringList>

#include <functional>

// Answers "is a transfer running?"; every user command asks it first. The window wires it to
// the transfer state of the search folder.
using BusyProbe = std::function<bool()>;

// The window-wide variables that several parts read and write.
// The search form's variables (current type, options, focus) are the form part's own struct, so
// that the window and the form read one copy; the search run's are its own struct, likewise.
struct GadgetState : FormState, RunState {
    int twipsPerPixel = 15;
    int fCompactShift = 0;
    int fPageRows = 5;

    bool fDeleting = false;
    bool fOpening = false;
    bool fChooseOpen = false;
    bool fStartPressed = false;
    bool fStartInside = false;

    int fScrollBarWidth = 0;
    int fResultsColWidth = 6445;
    QString pendingReplacement; // folder waiting to be replaced by a save
};
