// What the results grid asks of the window: whether a transfer runs, whether the result keys are
// the grid's, the search type, the data folder and the window's measures.
#pragma once

#include "results/grid/resultsgrid.h"

struct GadgetState;
struct TransferState;

// Both must outlive the grid.
ResultsGrid::Hooks gridHooks(const GadgetState &state, const TransferState &transfer);
