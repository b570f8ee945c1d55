// The search form's controls as data: every entry field and option group with its names,
// caption, place in design twips, tip and panel, in the order the form makes them (which is
// also the order Tab walks them in).
#pragma once

#include "search/searchparameters.h"

#include <array>
#include <optional>

namespace form {

// Where the field panel on show sits, in design twips.
inline constexpr int kAnchorLeft = 660;
inline constexpr int kAnchorTop = 1215;
inline constexpr int kNoTip = -1;

// A caption over a field or a group; its tip is shown when the pointer is over it.
struct CaptionRow {
    const char *name;
    const char *text;
    int left;
    int top;
    int tip;
};

// An entry field with its caption and its underline.
struct FieldRow {
    SearchText text;
    const char *name;
    int panel;
    CaptionRow caption;
    int left;
    int top;
    int width;
    int height;
    const char *lineName;
    int lineRight;
    int lineY;
    int tip; // the field's tip; some follow the type and captions (see SearchForm::fieldTip)
};

struct OptionRow {
    const char *text;
    int left;
    int top;
};

// An option group: a focusable box with a caption, an underline, its options and the selector
// mark beside the current one.
struct GroupRow {
    SearchOption option;
    const char *name;
    int panel;
    int left;
    int top;
    int width;
    int height;
    const char *lineName;
    const char *captionName;
    const char *caption;
    int captionTip;
    int tip; // over the options, and over the box itself when boxTip
    bool boxTip;
    const char *optionName; // the options are optionName(0), optionName(1)...
    int selector; // selector(N)
    int optionCount;
    std::array<OptionRow, 6> options; // places inside the group
};

// Where an entry of the form's creation order is.
struct FormItem {
    bool group;
    int index; // into kFieldRows or kGroupRows
};

// Option group numbers (fFocusGroup) are the option's order plus one.
constexpr int groupNumber(SearchOption option)
{
    return int(option) + 1;
}

// clang-format off
inline constexpr std::array<FieldRow, kSearchTextCount> kFieldRows { {
    // text                    name            panel caption                                                       place                   line      right     y    tip
    { SearchText::Word,        "word",         0, { "wordLabel",         "search for",   45,   75, kNoTip },      60, 345, 3825, 810,  "wordLine",        3915, 285, 18 },
    { SearchText::TickerSymbol,"tickerSymbol", 5, { "tickerLabel",       "search for",   60,   30, kNoTip },      60, 300, 6540, 840,  "tickerLine",      6600, 240, 18 },
    { SearchText::Description, "description",  1, { "Label10",           "description",  30,   75, 19 },          45, 345, 3000, 810,  "descriptionLine", 3045, 285, 19 },
    { SearchText::LastName,    "LastName",     2, { "Label14",           "last name",    2505, 75, 21 },          2505, 330, 1350, 765, "lastnameLine",   3855, 285, 21 },
    { SearchText::FirstName,   "firstName",    2, { "Label17",           "first name",   1485, 75, 20 },          1485, 330, 945, 765,  "firstnameLine",  2430, 285, 20 },
    { SearchText::Org,         "org",          2, { "organizationLabel", "organization", 3870, 75, kNoTip },      3870, 330, 1350, 765, "orgLine",        5220, 285, 22 },
    { SearchText::State,       "state",        2, { "StateLabel",        "state",        5235, 75, kNoTip },      5235, 330, 1350, 765, "stateLine",      6585, 285, 29 },
} };

inline constexpr std::array<GroupRow, kSearchOptionCount> kGroupRows { {
    { SearchOption::Matching, "searchGroup", 0, 5235, 75, 1395, 1080, "searchforLine", "searchforLabel", "matching", kNoTip,
      0, false, "searchfor", 0, 3, { { { "all words", 165, 255 }, { "any words", 165, 510 }, { "exactly", 165, 780 } } } },
    { SearchOption::Platform, "Picture1", 1, 4125, 45, 2640, 1920, "platformLine", "Label9", "platform", 24,
      24, false, "platform", 1, 6, { { { "windows 95", 165, 285 }, { "windows 3.x", 165, 540 }, { "windows NT", 165, 810 },
                                      { "ms-dos", 1560, 285 }, { "pc games", 1575, 540 }, { "macintosh", 1575, 810 } } } },
    { SearchOption::AddressKind, "addressTypeGroup", 2, 0, 60, 1470, 1080, "addressTypeLine", "Label18", "search for", kNoTip,
      28, true, "addressType", 2, 2, { { { "email address", 165, 270 }, { "postal address", 165, 525 } } } },
    { SearchOption::NewsSource, "lookIn", 0, 3930, 60, 1290, 1050, "usenetTypeLine", "Label3", "look in", 53,
      53, true, "usenetType", 3, 2, { { { "articles", 165, 270 }, { "faqs", 165, 525 } } } },
    { SearchOption::SoftwareRange, "sharewareTypeBox", 1, 3045, 60, 1095, 1050, "sharewareTypeLine", "Label5", "search", 54,
      54, true, "sharewareType", 4, 2, { { { "all", 165, 270 }, { "best rated", 165, 525 } } } },
} };

// The order the controls are made in: panel 0, 1, 2, then 5.
inline constexpr std::array<FormItem, kSearchTextCount + kSearchOptionCount> kFormOrder { {
    { false, int(SearchText::Word) },
    { true, int(SearchOption::NewsSource) },
    { true, int(SearchOption::Matching) },
    { false, int(SearchText::Description) },
    { true, int(SearchOption::SoftwareRange) },
    { true, int(SearchOption::Platform) },
    { true, int(SearchOption::AddressKind) },
    { false, int(SearchText::FirstName) },
    { false, int(SearchText::LastName) },
    { false, int(SearchText::Org) },
    { false, int(SearchText::State) },
    { false, int(SearchText::TickerSymbol) },
} };
// clang-format on

constexpr const FieldRow &fieldRow(SearchText text)
{
    return kFieldRows[std::size_t(text)];
}

constexpr const GroupRow &groupRow(SearchOption option)
{
    return kGroupRows[std::size_t(option)];
}

// The option group of a group number 1..5.
constexpr std::optional<SearchOption> groupOption(int number)
{
    if (number < 1 || number > kSearchOptionCount)
        return std::nullopt;
    return SearchOption(number - 1);
}

} // namespace form
