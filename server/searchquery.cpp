// Query decoding and the FTS5 expression built from a user's words.
#include "server/searchquery.h"

#include <QStringDecoder>

namespace server {

namespace {

namespace typeletter = protocol::typeletter;
namespace opcode = protocol::operand;

// Gives the value of one hex digit in either case, or -1 for anything else; for example 'b' and
// 'B' both give 11.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns '+' into a space and "%XX" into the byte it encodes. The output is never scanned again, so
// "a%2Bb+c" becomes "a+b c" and the decoded '+' stays a plus.
QByteArray percentDecode(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < raw.size() && hexValue(raw.at(i + 1)) >= 0
                   && hexValue(raw.at(i + 2)) >= 0) {
            out += char(hexValue(raw.at(i + 1)) * 16 + hexValue(raw.at(i + 2)));
            // Skips the two hex digits just consumed.
            i += 2;
        } else {
            // A "%" without two hex digits is kept as typed.
            out += c;
        }
    }
    return out;
}

bool isWordOperand(const QByteArray &o)
{
    return o.isEmpty() || o == opcode::AllWords || o == opcode::AnyWords || o == opcode::Phrase;
}

} // namespace

// An empty operand, or any operand other than AnyWords or Phrase, counts as All.
WordMode SearchQuery::wordMode() const
{
    if (operand == opcode::AnyWords)
        return WordMode::Any;
    if (operand == opcode::Phrase)
        return WordMode::Phrase;
    return WordMode::All;
}

// Percent-decodes first, then reads UTF-8. If the bytes are not valid UTF-8, it falls back to
// Latin-1, which maps every byte to a character, so a value always comes out.
QString decodeQueryValue(const QByteArray &raw)
{
    const QByteArray bytes = percentDecode(raw);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (utf8.hasError())
        s = QString::fromLatin1(bytes);
    // A NUL or other control character is nothing anyone searches for; the index must not see it.
    for (QChar &c : s) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return s;
}

// Splits on '&' and percent-decodes each key before comparing it with protocol::kQueryKeys. The
// switch cases follow that array's order. Unknown keys are ignored, and so is every repeat of a
// key after its first. A pair with no '=' gives an empty value.
DecodedQuery decodeSearchQuery(const QByteArray &rawQuery)
{
    DecodedQuery d;
    SearchQuery &q = d.query;
    constexpr auto &keys = protocol::kQueryKeys;
    bool seen[keys.size()] = {};
    for (const QByteArray &pair : rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = percentDecode(eq < 0 ? pair : pair.left(eq));
        const QByteArray raw = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        int k = -1;
        for (int i = 0; i < int(keys.size()); ++i)
            if (QByteArrayView(key)
                == QByteArrayView(keys[size_t(i)].data(), qsizetype(keys[size_t(i)].size())))
                k = i;
        if (k < 0 || seen[k])
            continue;
        seen[k] = true;
        const QString value = decodeQueryValue(raw);
        switch (k) {
        case 0: q.type = value.trimmed().toLatin1(); break;
        case 1: q.operand = value.trimmed().toLatin1(); break;
        case 2: q.words = value.simplified(); break;
        case 3: q.lastName = value.simplified(); break;
        case 4: q.firstName = value.simplified(); break;
        case 5: q.org = value.simplified(); break;
        case 6: q.city = value.simplified(); break;
        case 7: q.state = value.simplified(); break;
        case 8: q.platform = value.trimmed(); break;
        }
    }

    // The checks run in order and only the first failure is reported. For example, a People query
    // with a bad operand reports that even when the last name is also missing.
    if (q.type.isEmpty()) {
        d.error = QStringLiteral("No search type was given.");
    } else if (!knownSearchType(q.type)) {
        d.error = QStringLiteral("Unknown search type.");
    } else if (q.type == typeletter::People) {
        if (!q.operand.isEmpty() && q.operand != opcode::Postal)
            d.error = QStringLiteral("Unknown address type.");
        else if (q.lastName.isEmpty())
            d.error = QStringLiteral("A last name is required.");
        else if (q.postal() && !q.city.isEmpty() && q.state.isEmpty())
            d.error = QStringLiteral("A city search needs the state.");
    } else {
        // Software also accepts MostPopular. An empty operand passes as a word operand, which
        // wordMode then treats as All.
        if (q.type == typeletter::Software ? !(isWordOperand(q.operand) || q.operand == opcode::MostPopular)
                                           : !isWordOperand(q.operand))
            d.error = QStringLiteral("Unknown search option.");
        else if (q.words.isEmpty())
            d.error = QStringLiteral("No search words were given.");
    }
    return d;
}

bool knownSearchType(const QByteArray &t)
{
    return protocol::isRequestLetter(t);
}

QByteArray pageTypeLetter(const QByteArray &requestType)
{
    return protocol::pageLetterOfRequest(requestType);
}

// Keeps only space-separated words that contain at least one letter or digit; for example, "C++ --
// x" gives "C++" and "x".
QStringList searchTerms(const QString &words)
{
    QStringList terms;
    for (const QString &w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        for (QChar c : w) {
            if (c.isLetterOrNumber()) {
                terms += w;
                break;
            }
        }
    }
    return terms;
}

// Quotes each term for FTS5, doubling any inner '"'. For the words "foo bar", All gives "foo"
// "bar" (an implicit AND), Any gives "foo" OR "bar", and Phrase gives the single string "foo bar".
// When no term survives, the result is empty.
QString ftsMatchExpression(const QString &words, WordMode mode)
{
    QStringList quoted;
    for (QString t : searchTerms(words))
        quoted += t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    if (quoted.isEmpty())
        return {};
    const QChar dq(QLatin1Char('"'));
    switch (mode) {
    case WordMode::Phrase:
        return dq + quoted.join(QLatin1Char(' ')) + dq;
    case WordMode::Any:
        return dq + quoted.join(QLatin1String("\" OR \"")) + dq;
    case WordMode::All:
        break;
    }
    return dq + quoted.join(QLatin1String("\" \"")) + dq;
}

} // namespace server
