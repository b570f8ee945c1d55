// The nine kinds of search and what each part of the gadget needs to know about one, in one
// table: the request builder, the page reader, the form, the skin and the layout all read it.
// QtCore only, so that the page reader and the widgets can share it without the transfer.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The order is the index the window stores as its current type (0 kids .. 8 headlines).
enum class SearchType { Kids, News, People, Reference, Software, Stocks, Web, Product, Headlines };

inline constexpr int kSearchTypeCount = 9;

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
    std::string_view queryLetter; // type code of a request ("t="); empty: never requested
    std::string_view pageLetter; // how a results page names the type; empty: never
    std::string_view faqLetter; // the FAQ kind of news, in requests and pages alike
    SearchField field;
    char altKey; // Alt + this letter selects the type; 0: none
    std::string_view peerWord; // the word another program sends to select the type; empty: none
    std::string_view caption; // what the type button reads on the skin; empty: no button
    int buttonLeft; // the button's place in twips; kNoButton for the type without one
    int buttonTop;
    int tip; // tip number shown over the button; -1: none
};

// Kids is requested as "y" but a results page names it "Y". Reference has neither button nor
// panel nor request: nothing in the gadget selects it.
// clang-format off
inline constexpr std::array<SearchTypeRow, kSearchTypeCount> kSearchTypes { {
    // type                  name         panel query page  faq  field                      alt  peer word   caption      button place   tip
    { SearchType::Kids,      "kids",      5,    "y",  "Y",  "",  SearchField::TickerSymbol, 'I', "Answers",  "kids",      2640, 855,      42 },
    { SearchType::News,      "news",      0,    "n",  "n",  "f", SearchField::Word,         'U', "News",     "news",      2640, 570,      43 },
    { SearchType::People,    "people",    2,    "p",  "p",  "",  SearchField::Names,        'P', "People",   "people",    4095, 570,      44 },
    { SearchType::Reference, "reference", 3,    "",   "",   "",  SearchField::None,         0,   "",         "",          kNoButton, kNoButton, -1 },
    { SearchType::Software,  "software",  1,    "s",  "s",  "",  SearchField::Description,  'H', "Software", "software",  4095, 855,      46 },
    { SearchType::Stocks,    "stocks",    5,    "q",  "q",  "",  SearchField::TickerSymbol, 'K', "Stocks",   "stocks",    5550, 855,      47 },
    { SearchType::Web,       "web",       0,    "w",  "w",  "",  SearchField::Word,         'W', "Web",      "web",       1185, 570,      48 },
    { SearchType::Product,   "product",   5,    "pr", "pr", "",  SearchField::TickerSymbol, 'R', "Products", "products",  5550, 570,      49 },
    { SearchType::Headlines, "headlines", 5,    "pc", "pc", "",  SearchField::TickerSymbol, 'T', "",         "headlines", 1185, 855,      52 },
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

// The type a results page names by letter, compared exactly ("Y" is kids, "y" is nothing; "n"
// and "f" are both news).
std::optional<SearchType> searchTypeFromPageLetter(QByteArrayView letter);

// Every letter a results page may name a type with, blank-separated, for people writing pages.
QString pageLetterList();

// The type Alt + key selects; key is the upper-case letter's code (as Qt::Key_A..Z are).
std::optional<SearchType> searchTypeFromAltKey(int key);

// The type another program asks for by word, compared exactly.
std::optional<SearchType> searchTypeFromPeerWord(QStringView word);

// The option codes that go with the types.
// The "matching" choice: 0 all words, 1 any words, 2 exact phrase.
inline constexpr std::array<std::string_view, 3> kWordOperands { "a", "o", "p" };
// People by postal address rather than e-mail.
inline constexpr std::string_view kPostalOperand = "s";
// Software: only the most popular titles of the archive.
inline constexpr std::string_view kMostPopularOperand = "zdsl";

// The software platforms, in the order of the form's platform options; requests and pages name
// them so.
inline constexpr std::array<std::string_view, 6> kPlatformNames {
    "MS-Windows95",
    "MS-Windows3.x",
    "MS-WindowsNT",
    "DOS",
    "PC-Games",
    "Macintosh",
};

// Empty for an index outside the list.
QString platformName(int index);
// The index of a platform name, compared exactly; -1 for an unknown name.
int platformIndex(QStringView name);
