// Search types, option codes and the request query built from the search form.
#include "search/searchtypes.h"

#include <array>

namespace {

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Strips only ' ' at both ends, not tabs or line breaks, unlike QString::trimmed: "  a b " gives
// "a b", and an all-space text gives an empty one.
QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// A text of spaces only counts as blank.
bool isBlank(const QString &text)
{
    return trimSpaces(text).isEmpty();
}

// "?key=value", the first item of a query.
QByteArray firstItem(const char *key, const QByteArray &value)
{
    return '?' + QByteArray(key) + '=' + value;
}

// "&key=value", every later item.
QByteArray nextItem(const char *key, const QByteArray &value)
{
    return '&' + QByteArray(key) + '=' + value;
}

// The Matching value is used as a position in kWordOperands. A value past the table gives an empty
// array, which News and Web treat as "no query".
QByteArray matchingCode(Matching matching)
{
    const auto index = std::size_t(matching);
    if (index >= kWordOperands.size())
        return {};
    return bytes(kWordOperands[index]);
}

} // namespace

// An index outside the table returns panel 0 and leaves name untouched, so callers cannot tell it
// apart from a type whose panel is 0 by the result alone.
qint32 searchTypeInfo(qint32 index, QString &name)
{
    const std::optional<SearchType> type = searchTypeAt(index);
    if (!type)
        return 0;
    name = searchTypeName(*type);
    return searchTypeRow(*type).panel;
}

qint32 typeIndexFromLetter(const QString &letter)
{
    // The letter is turned into Latin-1 bytes before the protocol lookup, and an unknown letter
    // gives -1.
    const std::optional<SearchType> type = searchTypeFromPageLetter(letter.toLatin1());
    return type ? searchTypeIndex(*type) : -1;
}

qint32 operandIndexFromLetter(const QString &letter)
{
    // Compares the whole letter exactly and case-sensitively, and returns the first position that
    // matches.
    for (std::size_t i = 0; i < kWordOperands.size(); ++i) {
        if (letter == QLatin1String(kWordOperands[i].data(), qsizetype(kWordOperands[i].size())))
            return qint32(i);
    }
    return -1;
}

void flattenLines(QString &text)
{
    text = trimSpaces(text);
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

void replaceEvery(QString &text, const QString &replacement, const QString &find)
{
    text = trimSpaces(text);
    // Only one character is swapped for one character. In any other case the text is still trimmed
    // but nothing is replaced.
    if (find.size() != 1 || replacement.size() != 1)
        return;
    text.replace(find.at(0), replacement.at(0));
}

QByteArray queryValue(const QString &typed)
{
    QString text = typed;
    flattenLines(text);
    // Trims again because flattenLines trims before it turns CR and LF into spaces: "abc\r\n"
    // comes out of it as "abc  ", and this trim makes it "abc".
    text = trimSpaces(text);

    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // In the worst case every byte becomes three ("%XX"), so reserving three times the size means
    // the array never grows during the loop.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Typed "+" must stay a plus sign once spaces have become "+", so it is escaped too.
        const bool escape = b < 0x20 || b >= 0x7F || c == '%' || c == '&' || c == '=' || c == '#' || c == '+';
        // A space is tested first and written as "+". Any other byte that is escaped becomes '%'
        // plus two hex digits, so "a+b c" gives "a%2Bb+c" and "é" (UTF-8 C3 A9) gives "%C3%A9".
        if (c == ' ') {
            out.append('+');
        } else if (escape) {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        } else {
            out.append(c);
        }
    }
    return out;
}

bool validateSearchInput(const SearchParameters &search, QString &message)
{
    // Set before any check, so every refusal except the city case carries this text. It is also
    // left set when the result is false.
    message = QString::fromLatin1(kNoSearchTermsMessage);
    const std::optional<SearchType> type = search.type;
    if (!type)
        return false;
    // Each type looks only at the field it searches by. A type with no field never refuses.
    switch (searchTypeRow(*type).field) {
    case SearchField::Word:
        return isBlank(search.text(SearchText::Word));
    case SearchField::TickerSymbol:
        return isBlank(search.text(SearchText::TickerSymbol));
    case SearchField::Description:
        return isBlank(search.text(SearchText::Description));
    case SearchField::Names:
        // A city without its state cannot be searched; this message wins over the first.
        if (search.options.addressKind == AddressKind::Postal && !isBlank(search.text(SearchText::Org))
            && isBlank(search.text(SearchText::State))) {
            message = QString::fromLatin1(kCityAloneMessage);
            return true;
        }
        return isBlank(search.text(SearchText::LastName));
    case SearchField::None:
        return false;
    }
    return false;
}

std::optional<QByteArray> searchQuery(const SearchParameters &search)
{
    const std::optional<SearchType> type = search.type;
    if (!type)
        return std::nullopt;
    namespace key = protocol::querykey;
    const protocol::TypeLetters &letters = protocol::typeLetters(*type);
    // This "?type=letter" item starts every query except the FAQ one, which uses its own letter.
    const QByteArray t = firstItem(key::Type, bytes(letters.request));

    switch (*type) {
    case SearchType::Kids:
    case SearchType::Stocks:
    case SearchType::Product:
    case SearchType::Headlines:
        return t + nextItem(key::Words, queryValue(search.text(SearchText::TickerSymbol)));
    case SearchType::News: {
        const QByteArray code = matchingCode(search.options.matching);
        if (code.isEmpty())
            return std::nullopt;
        if (search.options.newsSource == NewsSource::Articles)
            return t + nextItem(key::Operand, code) + nextItem(key::Words, queryValue(search.text(SearchText::Word)));
        // FAQ searches have no "all words": they ask for any words instead.
        return firstItem(key::Type, bytes(letters.faq))
            + nextItem(key::Operand,
                search.options.matching == Matching::AllWords ? matchingCode(Matching::AnyWords) : code)
            + nextItem(key::Words, queryValue(search.text(SearchText::Word)));
    }
    case SearchType::People: {
        const QByteArray l = queryValue(search.text(SearchText::LastName));
        const QByteArray f = queryValue(search.text(SearchText::FirstName));
        const QByteArray o = queryValue(search.text(SearchText::Org));
        // E-mail sends Org under its own key. Postal sends the postal operand first, then the Org
        // text under the City key, plus State.
        if (search.options.addressKind == AddressKind::Email)
            return t + nextItem(key::LastName, l) + nextItem(key::FirstName, f) + nextItem(key::Org, o);
        return t + nextItem(key::Operand, bytes(kPostalOperand)) + nextItem(key::LastName, l)
            + nextItem(key::FirstName, f) + nextItem(key::City, o)
            + nextItem(key::State, queryValue(search.text(SearchText::State)));
    }
    case SearchType::Software: {
        // The platform enum is passed to platformName as its integer value.
        const QByteArray platform = platformName(int(search.options.platform)).toUtf8();
        const QByteArray d = queryValue(search.text(SearchText::Description));
        // The whole archive sends no operand. Otherwise the most-popular operand comes before the
        // platform.
        if (search.options.softwareRange == SoftwareRange::WholeArchive)
            return t + nextItem(key::Platform, platform) + nextItem(key::Words, d);
        return t + nextItem(key::Operand, bytes(kMostPopularOperand)) + nextItem(key::Platform, platform)
            + nextItem(key::Words, d);
    }
    case SearchType::Web: {
        const QByteArray code = matchingCode(search.options.matching);
        if (code.isEmpty())
            return std::nullopt;
        // Web puts the words before the operand, the reverse of News.
        return t + nextItem(key::Words, queryValue(search.text(SearchText::Word))) + nextItem(key::Operand, code);
    }
    case SearchType::Reference: // nothing is ever sent
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArray> searchRequestUrl(const SearchParameters &search, const QString &serverBase)
{
    const std::optional<QByteArray> query = searchQuery(search);
    if (!query)
        return std::nullopt;
    return serverBase.toUtf8() + "/search" + *query;
}
