// The tags of a results page: the header that restates the search, the body's line tags, and
// what a page can say about the search.
#pragma once

#include <QByteArray>
#include <array>
#include <cstddef>
#include <string_view>

namespace protocol {

// What a page says about the search: results, or the last "<NO", "<ER" or "<TI" line. Failed is a
// reader's verdict on a page it could not read to the end; no page is written so.
enum class PageStatus { Results, Nothing, Error, Unreachable, Failed };

// Header tags, written as "<TAG>value</TAG>" one per line, in the order a reader examines a header
// line for them.
enum class HeaderTagName {
    SearchType,
    SearchText,
    SearchOperand,
    SearchTitle,
    SearchActor,
    SearchDirector,
    SearchFName,
    SearchLName,
    SearchOrg,
    SearchCity,
    SearchState,
    SearchPlatform,
};

inline constexpr int kHeaderTagCount = 12;

inline constexpr std::array<std::string_view, kHeaderTagCount> kHeaderTagNames {
    "SEARCHTYPE",
    "SEARCHTEXT",
    "SEARCHOPERAND",
    "SEARCHTITLE",
    "SEARCHACTOR",
    "SEARCHDIRECTOR",
    "SEARCHFNAME",
    "SEARCHLNAME",
    "SEARCHORG",
    "SEARCHCITY",
    "SEARCHSTATE",
    "SEARCHPLATFORM",
};

// "SEARCHTYPE" for HeaderTagName::SearchType and so on.
constexpr std::string_view tagName(HeaderTagName tag)
{
    return kHeaderTagNames[std::size_t(tag)];
}

// A tag with its brackets, made at compile time from a name.
struct TagText {
    char text[24] {};
    std::size_t size = 0;
    constexpr std::string_view view() const { return { text, size }; }
    QByteArray bytes() const { return QByteArray(text, qsizetype(size)); }
};

// "<NAME>", or "</NAME>" for a closing tag.
constexpr TagText bracketed(std::string_view name, bool closing = false)
{
    TagText t;
    t.text[t.size++] = '<';
    if (closing)
        t.text[t.size++] = '/';
    for (const char c : name)
        t.text[t.size++] = c;
    t.text[t.size++] = '>';
    return t;
}

constexpr bool headerTagsFit()
{
    for (const std::string_view name : kHeaderTagNames) {
        if (name.size() + 3 > sizeof TagText::text)
            return false;
    }
    return true;
}
static_assert(headerTagsFit(), "a header tag does not fit its bracketed form");

constexpr TagText openingTag(HeaderTagName tag)
{
    return bracketed(tagName(tag));
}

constexpr TagText closingTag(HeaderTagName tag)
{
    return bracketed(tagName(tag), true);
}

// The body's line tags. A record is a title, its paragraphs and its link, ended by a rule; the
// advertisement record has an image line in place of the title.
namespace pagetag {
inline constexpr char Rule[] = "<HR>"; // also ends the header
inline constexpr char Image[] = "<IMG SRC=\"";
inline constexpr char Link[] = "<A HREF=\"";
inline constexpr char UrlEnd[] = "\">";
inline constexpr char Engine[] = "<SE>"; // the engine's name; the next link line is its address
inline constexpr char EngineEnd[] = "</SE>";
inline constexpr char Title[] = "<H1>";
inline constexpr char TitleEnd[] = "</H1>";
inline constexpr char Paragraph[] = "<P>";
inline constexpr char ParagraphEnd[] = "</P>";
inline constexpr char Nothing[] = "<NO>";
inline constexpr char NothingEnd[] = "</NO>";
inline constexpr char Error[] = "<ER>"; // the reason follows
inline constexpr char ErrorEnd[] = "</ER>";
inline constexpr char Unreachable[] = "<TI>"; // the engine timed out or could not be reached
inline constexpr char UnreachableEnd[] = "</TI>";
} // namespace pagetag

// A reader tells a body line by its first three characters, letters upper-cased; every line tag
// differs from the others there. The class of a tag, as a number that a switch can take.
constexpr int lineClass(char second, char third)
{
    return (int(static_cast<unsigned char>(second)) << 8) | int(static_cast<unsigned char>(third));
}

constexpr int lineClass(std::string_view tag)
{
    return lineClass(tag[1], tag[2]);
}

constexpr bool lineClassesDiffer()
{
    constexpr std::string_view tags[] = { pagetag::Rule, pagetag::Image, pagetag::Link, pagetag::Engine,
        pagetag::Title, pagetag::Paragraph, pagetag::Nothing, pagetag::Error, pagetag::Unreachable };
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        if (tags[i].size() < 3 || tags[i][0] != '<')
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (lineClass(tags[i]) == lineClass(tags[j]))
                return false;
        }
    }
    return true;
}
static_assert(lineClassesDiffer(), "a reader could not tell two line tags apart");

} // namespace protocol
