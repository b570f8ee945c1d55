// One search as a value: its type, each option and the words by field. The form produces it, the
// request is built from it, and a saved page and another program's search line fill it.
// QtCore only.
#pragma once

#include "search/searchtype.h"

#include <QString>
#include <array>
#include <bitset>
#include <optional>

// The "matching" choice of web and news, in the order of kWordOperands.
enum class Matching { AllWords, AnyWords, Exactly };
// Where news looks.
enum class NewsSource { Articles, Faqs };
// The software platforms, in the order of kPlatformNames.
enum class Platform { Windows95, Windows3x, WindowsNT, Dos, PcGames, Macintosh };
// The part of the software archive.
enum class SoftwareRange { WholeArchive, MostPopular };
// People by e-mail or by postal address.
enum class AddressKind { Email, Postal };

// The options by kind, in the order the form numbers its option groups from 1.
enum class SearchOption { Matching, Platform, AddressKind, NewsSource, SoftwareRange };
inline constexpr int kSearchOptionCount = 5;

// The entry fields, in the order a restore fills them.
enum class SearchText { Word, TickerSymbol, Description, LastName, FirstName, Org, State };
inline constexpr int kSearchTextCount = 7;

struct SearchOptions {
    Matching matching = Matching::AllWords;
    Platform platform = Platform::Windows95;
    AddressKind addressKind = AddressKind::Email;
    NewsSource newsSource = NewsSource::Articles;
    SoftwareRange softwareRange = SoftwareRange::WholeArchive;

    // An option as the form's choice number (0 = the first choice).
    int choice(SearchOption option) const;
    void setChoice(SearchOption option, int index);

    bool operator==(const SearchOptions &) const = default;
};

struct SearchParameters {
    std::optional<SearchType> type; // none: no type selected yet, or none named
    SearchOptions options;
    std::array<QString, kSearchTextCount> texts;
    // What the description names. The form's own names everything; a saved page or a search line
    // names some, and restoring one leaves the rest of the form as it is.
    std::bitset<kSearchOptionCount> namedOptions;
    std::bitset<kSearchTextCount> namedTexts;

    const QString &text(SearchText field) const { return texts[std::size_t(field)]; }
    bool names(SearchText field) const { return namedTexts.test(std::size_t(field)); }
    bool names(SearchOption option) const { return namedOptions.test(std::size_t(option)); }
    // Sets and names.
    void setText(SearchText field, const QString &value);
    void setChoice(SearchOption option, int index);

    bool operator==(const SearchParameters &) const = default;
};
