// Look-ups over the search type table.
#include "search/searchtype.h"

namespace {

// Checked at compile time: each row's type must equal its position, because searchTypeRow indexes
// kSearchTypes by the enum value directly, so a reordered row fails the build instead of returning
// another type's data.
constexpr bool rowsInIndexOrder()
{
    for (int i = 0; i < kSearchTypeCount; ++i) {
        if (searchTypeIndex(kSearchTypes[std::size_t(i)].type) != i)
            return false;
    }
    return true;
}
static_assert(rowsInIndexOrder(), "the type table is indexed by SearchType");

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

std::optional<SearchType> searchTypeAt(int index)
{
    // Both -1 ("none yet") and 9 (one past the nine rows) give nothing.
    if (index < 0 || index >= kSearchTypeCount)
        return std::nullopt;
    return kSearchTypes[std::size_t(index)].type;
}

QString searchTypeName(SearchType type)
{
    return latin1(searchTypeRow(type).name);
}

std::optional<SearchType> searchTypeFromAltKey(int key)
{
    for (const SearchTypeRow &row : kSearchTypes) {
        // A key of 0 never selects the row that has no Alt letter. The key is compared with the
        // character code, so Qt::Key_W (0x57) matches 'W'.
        if (row.altKey != 0 && row.altKey == key)
            return row.type;
    }
    return std::nullopt;
}

std::optional<SearchType> searchTypeFromPeerWord(QStringView word)
{
    for (const SearchTypeRow &row : kSearchTypes) {
        // Rows without a peer word are skipped, and the comparison is case-sensitive.
        if (!row.peerWord.empty()
            && word == QLatin1String(row.peerWord.data(), qsizetype(row.peerWord.size())))
            return row.type;
    }
    return std::nullopt;
}
