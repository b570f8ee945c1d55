// Look-ups over the type letters.
#include "protocol/searchletters.h"

#include <QStringList>

namespace protocol {

namespace {

// Checks at compile time that row i of kTypeLetters holds SearchType i, which typeLetters() relies
// on when it indexes the table by type.
constexpr bool rowsInIndexOrder()
{
    for (int i = 0; i < kSearchTypeCount; ++i) {
        if (int(kTypeLetters[std::size_t(i)].type) != i)
            return false;
    }
    return true;
}
static_assert(rowsInIndexOrder(), "the letter table is indexed by SearchType");

bool sameText(QByteArrayView bytes, std::string_view text)
{
    // An empty table field never matches, so an empty letter finds nothing and the Reference row,
    // whose fields are all empty, is passed over by every look-up.
    return !text.empty() && bytes == QByteArrayView(text.data(), qsizetype(text.size()));
}

} // namespace

std::optional<SearchType> searchTypeFromPageLetter(QByteArrayView letter)
{
    for (const TypeLetters &row : kTypeLetters) {
        // The faq column counts as a page letter as well, so both "n" and "f" give News.
        if (sameText(letter, row.page) || sameText(letter, row.faq))
            return row.type;
    }
    return std::nullopt;
}

QString pageLetterList()
{
    QStringList letters;
    for (const TypeLetters &row : kTypeLetters) {
        for (const std::string_view letter : { row.page, row.faq }) {
            if (!letter.empty())
                letters << QString::fromLatin1(letter.data(), qsizetype(letter.size()));
        }
    }
    return letters.join(QLatin1Char(' '));
}

bool isRequestLetter(QByteArrayView letter)
{
    for (const TypeLetters &row : kTypeLetters) {
        if (sameText(letter, row.request) || sameText(letter, row.faq))
            return true;
    }
    return false;
}

QByteArray pageLetterOfRequest(QByteArrayView requestLetter)
{
    for (const TypeLetters &row : kTypeLetters) {
        if (sameText(requestLetter, row.request))
            return QByteArray(row.page.data(), qsizetype(row.page.size()));
    }
    // Only the request column is searched, so "f" and any unknown code come back unchanged, while
    // "y" becomes "Y".
    return requestLetter.toByteArray();
}

} // namespace protocol
