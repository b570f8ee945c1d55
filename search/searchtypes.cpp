// Search types, option codes and the request query built from the search form.
#include "search/searchtypes.h"

#include <array>

namespace {

struct SearchTypeRow {
    const char *name;
    qint32 panel;
    const char *pageLetter; // how a results page names the type; nullptr = never
};

// Kids is requested as "y" but a results page names it "Y".
constexpr std::array<SearchTypeRow, kSearchTypeCount> kTypes { {
    { "kids", 5, "Y" },
    { "news", 0, "n" }, // FAQ searches come back as "f" (below)
    { "people", 2, "p" },
    { "reference", 3, nullptr },
    { "software", 1, "s" },
    { "stocks", 5, "q" },
    { "web", 0, "w" },
    { "product", 5, "pr" },
    { "headlines", 5, "pc" },
} };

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

bool isBlank(const QString &text)
{
    return trimSpaces(text).isEmpty();
}

QByteArray matchingCode(qint32 searchFor)
{
    switch (searchFor) {
    case 0:
        return "a";
    case 1:
        return "o";
    case 2:
        return "p";
    default:
        return {};
    }
}

} // namespace

qint32 searchTypeInfo(qint32 index, QString &name)
{
    if (index < 0 || index >= kSearchTypeCount)
        return 0;
    name = QString::fromLatin1(kTypes[index].name);
    return kTypes[index].panel;
}

qint32 typeIndexFromLetter(const QString &letter)
{
    if (letter == QLatin1String("f"))
        return 1;
    for (qint32 i = 0; i < kSearchTypeCount; ++i) {
        if (kTypes[i].pageLetter && letter == QLatin1String(kTypes[i].pageLetter))
            return i;
    }
    return -1;
}

qint32 operandIndexFromLetter(const QString &letter)
{
    if (letter == QLatin1String("a"))
        return 0;
    if (letter == QLatin1String("o"))
        return 1;
    if (letter == QLatin1String("p"))
        return 2;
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
    if (find.size() != 1 || replacement.size() != 1)
        return;
    text.replace(find.at(0), replacement.at(0));
}

QByteArray queryValue(const QString &typed)
{
    QString text = typed;
    flattenLines(text);
    text = trimSpaces(text);

    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Typed "+" must stay a plus sign once spaces have become "+", so it is escaped too.
        const bool escape = b < 0x20 || b >= 0x7F || c == '%' || c == '&' || c == '=' || c == '#' || c == '+';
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

bool validateSearchInput(const SearchFormState &form, QString &message)
{
    message = QString::fromLatin1(kNoSearchTermsMessage);
    bool refuse = false;
    switch (form.fCurrentType) {
    case 0:
    case 5:
    case 7:
    case 8:
        refuse = isBlank(form.tickerSymbol);
        break;
    case 1:
    case 6:
        refuse = isBlank(form.word);
        break;
    case 2:
        refuse = isBlank(form.LastName);
        // A city without its state cannot be searched; this message wins over the first.
        if (form.fAddressType == 1 && !isBlank(form.org) && isBlank(form.state)) {
            refuse = true;
            message = QString::fromLatin1(kCityAloneMessage);
        }
        break;
    case 4:
        refuse = isBlank(form.description);
        break;
    default:
        break;
    }
    return refuse;
}

std::optional<QByteArray> searchQuery(const SearchFormState &form)
{
    const QByteArray w = queryValue(form.word);
    const QByteArray t = queryValue(form.tickerSymbol);
    const QByteArray d = queryValue(form.description);
    const QByteArray l = queryValue(form.LastName);
    const QByteArray f = queryValue(form.firstName);
    const QByteArray o = queryValue(form.org);
    const QByteArray s = queryValue(form.state);

    switch (form.fCurrentType) {
    case 8:
        return QByteArray("?t=pc&s=") + t;
    case 1: {
        const QByteArray code = matchingCode(form.fSearchFor);
        if (code.isEmpty())
            return std::nullopt;
        if (form.fUsenetType == 0)
            return QByteArray("?t=n&o=") + code + "&s=" + w;
        // FAQ searches have no "all words": they ask for any words instead.
        return QByteArray("?t=f&o=") + (form.fSearchFor == 0 ? QByteArray("o") : code) + "&s=" + w;
    }
    case 2:
        if (form.fAddressType == 0)
            return QByteArray("?t=p&pl=") + l + "&pf=" + f + "&po=" + o;
        return QByteArray("?t=p&o=s&pl=") + l + "&pf=" + f + "&pc=" + o + "&ps=" + s;
    case 4: {
        const QByteArray platform = form.fPlatform >= 0 && form.fPlatform < form.fPlatformNames.size()
            ? form.fPlatformNames.at(form.fPlatform).toUtf8()
            : QByteArray();
        if (form.fSharewareType == 0)
            return QByteArray("?t=s&sp=") + platform + "&s=" + d;
        return QByteArray("?t=s&o=zdsl&sp=") + platform + "&s=" + d;
    }
    case 5:
        return QByteArray("?t=q&s=") + t;
    case 6: {
        const QByteArray code = matchingCode(form.fSearchFor);
        if (code.isEmpty())
            return std::nullopt;
        return QByteArray("?t=w&s=") + w + "&o=" + code;
    }
    case 7:
        return QByteArray("?t=pr&s=") + t;
    case 0:
        return QByteArray("?t=y&s=") + t;
    default: // reference and anything outside the table: nothing is ever sent
        return std::nullopt;
    }
}

std::optional<QByteArray> searchRequestUrl(const SearchFormState &form, const QString &serverBase)
{
    const std::optional<QByteArray> query = searchQuery(form);
    if (!query)
        return std::nullopt;
    return serverBase.toUtf8() + "/search" + *query;
}
