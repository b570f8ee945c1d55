// The kinds of search and the letters a request and a results page name them by.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace protocol {

// The order is the index the gadget stores as its current type (0 kids .. 8 headlines).
enum class SearchType { Kids, News, People, Reference, Software, Stocks, Web, Product, Headlines };

inline constexpr int kSearchTypeCount = 9;

// Type codes of a request ("t=") and of a results page's "<SEARCHTYPE>".
namespace typeletter {
inline constexpr char Kids[] = "y";
inline constexpr char KidsOnPage[] = "Y"; // the one type a page names other than its request does
inline constexpr char News[] = "n";
inline constexpr char Faq[] = "f"; // the FAQ kind of news, in requests and pages alike
inline constexpr char People[] = "p";
inline constexpr char Software[] = "s";
inline constexpr char Stocks[] = "q";
inline constexpr char Web[] = "w";
inline constexpr char Product[] = "pr";
inline constexpr char Headlines[] = "pc";
} // namespace typeletter

struct TypeLetters {
    SearchType type;
    std::string_view request; // empty: never requested
    std::string_view page; // empty: no page names it
    std::string_view faq; // a second kind of the type, named alike in requests and pages
};

// Reference has no letter: nothing is ever requested for it.
// clang-format off
inline constexpr std::array<TypeLetters, kSearchTypeCount> kTypeLetters { {
    { SearchType::Kids,      typeletter::Kids,      typeletter::KidsOnPage, "" },
    { SearchType::News,      typeletter::News,      typeletter::News,       typeletter::Faq },
    { SearchType::People,    typeletter::People,    typeletter::People,     "" },
    { SearchType::Reference, "",                    "",                     "" },
    { SearchType::Software,  typeletter::Software,  typeletter::Software,   "" },
    { SearchType::Stocks,    typeletter::Stocks,    typeletter::Stocks,     "" },
    { SearchType::Web,       typeletter::Web,       typeletter::Web,        "" },
    { SearchType::Product,   typeletter::Product,   typeletter::Product,    "" },
    { SearchType::Headlines, typeletter::Headlines, typeletter::Headlines,  "" },
} };
// clang-format on

constexpr const TypeLetters &typeLetters(SearchType type)
{
    return kTypeLetters[std::size_t(type)];
}

// The type a results page names by letter, compared exactly ("Y" is kids, "y" is nothing; "n"
// and "f" are both news).
std::optional<SearchType> searchTypeFromPageLetter(QByteArrayView letter);

// Every letter a results page may name a type with, blank-separated, for people writing pages.
QString pageLetterList();

// A type code a request may carry, the FAQ kind included.
bool isRequestLetter(QByteArrayView letter);

// How a results page names the type of a request's type code ("Y" for "y"); the code itself when
// no type has it.
QByteArray pageLetterOfRequest(QByteArrayView requestLetter);

} // namespace protocol
