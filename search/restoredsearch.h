// The search form as a saved search's results page restates it in its header.
#pragma once

#include "search/searchparameters.h"

#include <optional>

class ResultsPage;

// Reads the header of a saved search's page into what it names; the rest stays as the form has
// it. The searched words go to the field of the type named before them, or of shownType (the
// form's type before the restore) when none was.
// Operand codes are read for people and software only once the header has named that type.
// The header is taken type first: a form applies the type, then the options, then the texts.
SearchParameters restoredSearch(const ResultsPage &page, std::optional<SearchType> shownType = std::nullopt);
