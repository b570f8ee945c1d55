// One search as a value.
#include "search/searchparameters.h"

int SearchOptions::choice(SearchOption option) const
{
    switch (option) {
    case SearchOption::Matching:
        // Each option is returned as its enumerator's position, which is the form's choice number.
        return int(matching);
    case SearchOption::Platform:
        return int(platform);
    case SearchOption::AddressKind:
        return int(addressKind);
    case SearchOption::NewsSource:
        return int(newsSource);
    case SearchOption::SoftwareRange:
        return int(softwareRange);
    }
    // Reached only for a value outside the enum; it gives the first choice.
    return 0;
}

void SearchOptions::setChoice(SearchOption option, int index)
{
    // Stores the choice but does not mark it named; SearchParameters::setChoice does both.
    switch (option) {
    case SearchOption::Matching:
        matching = Matching(index);
        break;
    case SearchOption::Platform:
        platform = Platform(index);
        break;
    case SearchOption::AddressKind:
        addressKind = AddressKind(index);
        break;
    case SearchOption::NewsSource:
        newsSource = NewsSource(index);
        break;
    case SearchOption::SoftwareRange:
        softwareRange = SoftwareRange(index);
        break;
    }
}

void SearchParameters::setText(SearchText field, const QString &value)
{
    // The named bit is what lets a restore change this field and leave unnamed ones as the form
    // has them.
    texts[std::size_t(field)] = value;
    namedTexts.set(std::size_t(field));
}

void SearchParameters::setChoice(SearchOption option, int index)
{
    options.setChoice(option, index);
    namedOptions.set(std::size_t(option));
}
