// The search form as a saved search's results page restates it in its header.
#pragma once

#include "search/searchtype.h"

#include <QString>
#include <optional>

class ResultsPage;

// What restoring a saved search puts into the form. What the page does not name has no value
// and stays as the form has it.
struct RestoredSearch {
    std::optional<SearchType> type; // the last known type the header names
    std::optional<int> fUsenetType; // news: 1 for the FAQ letter, else 0
    std::optional<int> fSharewareType; // software: 1 for the most popular titles, else 0
    std::optional<int> fAddressType; // people: 1 postal, 0 e-mail
    std::optional<int> fSearchFor; // the "matching" choice of the other types
    std::optional<int> fPlatform;

    // Entry field texts, named after their controls.
    std::optional<QString> word;
    std::optional<QString> tickerSymbol;
    std::optional<QString> description;
    std::optional<QString> firstName;
    std::optional<QString> LastName;
    std::optional<QString> org; // organisation, or the city of a postal people search
    std::optional<QString> state;

    bool operator==(const RestoredSearch &) const = default;
};

// Reads the header of a saved search's page. The searched words go to the field of the type
// named before them, or of shownType (the form's type before the restore) when none was.
// Operand codes are read for people and software only once the header has named that type.
// The header is taken type first: a form applies the type, then the options, then the texts.
RestoredSearch restoredSearch(const ResultsPage &page, std::optional<SearchType> shownType = std::nullopt);
