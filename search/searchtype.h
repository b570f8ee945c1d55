// The nine kinds of search and what each part of the gadget needs to know about one, in one
// table: the request builder, the page reader, the form, the skin and the layout all read it.
// The letters requests and pages name the types by are the protocol's (protocol/searchletters.h).
// QtCore only, so that the widgets can share it without the transfer.
#pragma once

#include "protocol/querykeys.h"
#include "protocol/searchletters.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The order is the index the window stores as its current type (0 kids .. 8 headlines).
using protocol::SearchType;

using protocol::kSearchTypeCount;

// Where a type's search words are typed.
enum class SearchField {
    None, // reference: nothing is asked for, nothing is sent
    Word,
    TickerSymbol,
    Description,
    Names, // people: LastName (required), firstName, org (the city when postal) and state
};

inline constexpr int kNoButton = -1;
// Every type button has the same size, in twips of the design grid.
inline constexpr int kTypeButtonWidth = 1400;
inline constexpr int kTypeButtonHeight = 240;

struct SearchTypeRow {
    SearchType type;
    std::string_view name; // the internal type name
    int panel; // the field panel holding the type's fields
    SearchField field;
    char altKey; // Alt + this letter selects the type; 0: none
    std::string_view peerWord; // the word another program sends to select the type; empty: none
    std::string_view caption; // what the type button reads on the skin; empty: no button
    int buttonLeft; // the button's place in twips; kNoButton for the type without one
    int buttonTop;
    int tip; // tip number shown over the button; -1: none
};

// Reference has neither button nor panel nor request: nothing in the gadget selects it.
// clang-format off
inline constexpr std::array<SearchTypeRow, kSearchTypeCount> kSearchTypes { {
    // type                  name         panel field                      alt  peer word   caption      button place   tip
    { SearchType::Kids,      "kids",      5,    SearchField::TickerSymbol, 'I', "Answers",  "kids",      2640, 855,      42 },
    { SearchType::News,      "news",      0,    SearchField::Word,         'U', "News",     "news",      2640, 570,      43 },
    { SearchType::People,    "people",    2,    SearchField::Names,        'P', "People",   "people",    4095, 570,      44 },
    { SearchType::Reference, "reference", 3,    SearchField::None,         0,   "",         "",          kNoButton, kNoButton, -1 },
    { SearchType::Software,  "software",  1,    SearchField::Description,  'H', "Software", "software",  4095, 855,      46 },
    { SearchType::Stocks,    "stocks",    5,    SearchField::TickerSymbol, 'K', "Stocks",   "stocks",    5550, 855,      47 },
    { SearchType::Web,       "web",       0,    SearchField::Word,         'W', "Web",      "web",       1185, 570,      48 },
    { SearchType::Product,   "product",   5,    SearchField::TickerSymbol, 'R', "Products", "products",  5550, 570,      49 },
    { SearchType::Headlines, "headlines", 5,    SearchField::TickerSymbol, 'T', "",         "headlines", 1185, 855,      52 },
} };
// clang-format on

constexpr const SearchTypeRow &searchTypeRow(SearchType type)
{
    return kSearchTypes[std::size_t(type)];
}

constexpr int searchTypeIndex(SearchType type)
{
    return int(type);
}

constexpr bool hasTypeButton(SearchType type)
{
    return searchTypeRow(type).buttonLeft != kNoButton;
}

// The type of a stored index; nothing for an index outside 0..8 (-1 is "none yet").
std::optional<SearchType> searchTypeAt(int index);

QString searchTypeName(SearchType type);

// The letters requests and pages name the types by are the protocol's.
using protocol::pageLetterList;
using protocol::searchTypeFromPageLetter;
using protocol::typeLetters;

// The type Alt + key selects; key is the upper-case letter's code (as Qt::Key_A..Z are).
std::optional<SearchType> searchTypeFromAltKey(int key);

// The type another program asks for by word, compared exactly.
std::optional<SearchType> searchTypeFromPeerWord(QStringView word);

// The option codes that go with the types, and the platforms requests and pages name.
using protocol::kPlatformNames;
using protocol::kWordOperands;
using protocol::platformIndex;
using protocol::platformName;
// People by postal address rather than e-mail.
inline constexpr std::string_view kPostalOperand = protocol::operand::Postal;
// Software: only the most popular titles of the archive.
inline constexpr std::string_view kMostPopularOperand = protocol::operand::MostPopular;
