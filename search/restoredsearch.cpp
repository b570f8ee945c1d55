// Restoring a saved search's form from its page header.
#include "search/restoredsearch.h"

#include "results/resultspage.h"
#include "search/searchtypes.h"

namespace {

// True only when the bytes equal the text exactly and the text is not empty, so an empty letter
// constant never matches an empty given value.
bool sameText(const QByteArray &bytes, std::string_view text)
{
    return !text.empty() && QByteArrayView(bytes) == QByteArrayView(text.data(), qsizetype(text.size()));
}

// The field that takes a type's searched words; people and reference have none of their own
// and use the word field.
SearchText wordsField(std::optional<SearchType> type)
{
    // Without a type the word field is taken. For example, a type whose row names
    // SearchField::TickerSymbol sends its words to SearchText::TickerSymbol, while Names and None
    // fall back to Word.
    switch (type ? searchTypeRow(*type).field : SearchField::Word) {
    case SearchField::TickerSymbol:
        return SearchText::TickerSymbol;
    case SearchField::Description:
        return SearchText::Description;
    case SearchField::Word:
    case SearchField::Names:
    case SearchField::None:
        break;
    }
    return SearchText::Word;
}

} // namespace

SearchParameters restoredSearch(const ResultsPage &page, std::optional<SearchType> shownType)
{
    // Starts from defaults with nothing named, so the caller applies only the tags the page header
    // actually carried.
    SearchParameters r;
    // A SearchText tag goes to the field of the last type named before it, or of shownType when no
    // type tag came first.
    std::optional<SearchType> current = shownType; // the form's type as each tag is read
    for (const HeaderTag &tag : page.header) {
        const QString value = pageText(tag.value);
        switch (tag.tag) {
        case HeaderTagName::SearchType: {
            const std::optional<SearchType> type = searchTypeFromPageLetter(tag.given);
            if (!type)
                break;
            // Both are set: r.type tells the later operand tags which type the header named, and
            // current steers the words.
            r.type = current = type;
            // A news type tag also says where news looks, so that choice is named from the tag
            // alone. A software tag resets the range to the whole archive, and a later "most
            // popular" operand can raise it to 1.
            if (*type == SearchType::News)
                r.setChoice(
                    SearchOption::NewsSource, sameText(tag.given, typeLetters(*type).faq) ? 1 : 0);
            else if (*type == SearchType::Software)
                r.setChoice(SearchOption::SoftwareRange, 0);
            break;
        }
        case HeaderTagName::SearchText:
            r.setText(wordsField(current), value);
            break;
        case HeaderTagName::SearchOperand:
            // This checks r.type, not current, so a shownType alone never makes an operand count
            // as a people or software code. An unknown letter (index below 0) leaves the matching
            // choice unnamed.
            if (r.type == SearchType::People) {
                r.setChoice(SearchOption::AddressKind, sameText(tag.given, kPostalOperand) ? 1 : 0);
            } else if (r.type == SearchType::Software) {
                r.setChoice(SearchOption::SoftwareRange, sameText(tag.given, kMostPopularOperand) ? 1 : 0);
            } else if (const int option = operandIndexFromLetter(pageText(tag.given)); option >= 0) {
                r.setChoice(SearchOption::Matching, option);
            }
            break;
        case HeaderTagName::SearchFName:
            r.setText(SearchText::FirstName, value);
            break;
        case HeaderTagName::SearchLName:
            r.setText(SearchText::LastName, value);
            break;
        // Org and city share one entry field, which holds the city for a postal people search.
        case HeaderTagName::SearchOrg:
        case HeaderTagName::SearchCity:
            r.setText(SearchText::Org, value);
            break;
        case HeaderTagName::SearchState:
            r.setText(SearchText::State, value);
            break;
        case HeaderTagName::SearchPlatform:
            if (const int platform = platformIndex(value); platform >= 0)
                r.setChoice(SearchOption::Platform, platform);
            break;
        // These tags name no field of this form and are skipped.
        case HeaderTagName::SearchTitle:
        case HeaderTagName::SearchActor:
        case HeaderTagName::SearchDirector:
            break;
        }
    }
    return r;
}
