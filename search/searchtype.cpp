// Look-ups over the search type table.
#include "search/searchtype.h"

#include <QStringList>

namespace {

constexpr bool rowsInIndexOrder()
{
    for (int i = 0; i < kSearchTypeCount; ++i) {
        if (searchTypeIndex(kSearchTypes[std::size_t(i)].type) != i)
            return false;
    }
    return true;
}
static_assert(rowsInIndexOrder(), "the type table is indexed by SearchType");

bool sameText(QByteArrayView bytes, std::string_view text)
{
    return !text.empty() && bytes == QByteArrayView(text.data(), qsizetype(text.size()));
}

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

std::optional<SearchType> searchTypeAt(int index)
{
    if (index < 0 || index >= kSearchTypeCount)
        return std::nullopt;
    return kSearchTypes[std::size_t(index)].type;
}

QString searchTypeName(SearchType type)
{
    return latin1(searchTypeRow(type).name);
}

std::optional<SearchType> searchTypeFromPageLetter(QByteArrayView letter)
{
    for (const SearchTypeRow &row : kSearchTypes) {
        if (sameText(letter, row.pageLetter) || sameText(letter, row.faqLetter))
            return row.type;
    }
    return std::nullopt;
}

QString pageLetterList()
{
    QStringList letters;
    for (const SearchTypeRow &row : kSearchTypes) {
        for (const std::string_view letter : { row.pageLetter, row.faqLetter }) {
            if (!letter.empty())
                letters << latin1(letter);
        }
    }
    return letters.join(QLatin1Char(' '));
}

std::optional<SearchType> searchTypeFromAltKey(int key)
{
    for (const SearchTypeRow &row : kSearchTypes) {
        if (row.altKey != 0 && row.altKey == key)
            return row.type;
    }
    return std::nullopt;
}

std::optional<SearchType> searchTypeFromPeerWord(QStringView word)
{
    for (const SearchTypeRow &row : kSearchTypes) {
        if (!row.peerWord.empty()
            && word == QLatin1String(row.peerWord.data(), qsizetype(row.peerWord.size())))
            return row.type;
    }
    return std::nullopt;
}

QString platformName(int index)
{
    if (index < 0 || index >= int(kPlatformNames.size()))
        return {};
    return latin1(kPlatformNames[std::size_t(index)]);
}

int platformIndex(QStringView name)
{
    for (std::size_t i = 0; i < kPlatformNames.size(); ++i) {
        if (name == QLatin1String(kPlatformNames[i].data(), qsizetype(kPlatformNames[i].size())))
            return int(i);
    }
    return -1;
}
