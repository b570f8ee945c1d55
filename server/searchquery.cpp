// Query decoding and the FTS5 expression built from a user's words.
#include "server/searchquery.h"

#include <QStringDecoder>

namespace server {

namespace {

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
    return o.isEmpty() || o == "a" || o == "o" || o == "p";
}

} // namespace

WordMode SearchQuery::wordMode() const
{
    if (operand == "o")
        return WordMode::Any;
    if (operand == "p")
        return WordMode::Phrase;
    return WordMode::All;
}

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

DecodedQuery decodeSearchQuery(const QByteArray &rawQuery)
{
    DecodedQuery d;
    SearchQuery &q = d.query;
    bool seen[9] = {};
    for (const QByteArray &pair : rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = percentDecode(eq < 0 ? pair : pair.left(eq));
        const QByteArray raw = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        static const char *const keys[] = {"t", "o", "s", "pl", "pf", "po", "pc", "ps", "sp"};
        int k = -1;
        for (int i = 0; i < 9; ++i)
            if (key == keys[i])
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

    if (q.type.isEmpty()) {
        d.error = QStringLiteral("No search type was given.");
    } else if (!knownSearchType(q.type)) {
        d.error = QStringLiteral("Unknown search type.");
    } else if (q.type == "p") {
        if (!q.operand.isEmpty() && q.operand != "s")
            d.error = QStringLiteral("Unknown address type.");
        else if (q.lastName.isEmpty())
            d.error = QStringLiteral("A last name is required.");
        else if (q.postal() && !q.city.isEmpty() && q.state.isEmpty())
            d.error = QStringLiteral("A city search needs the state.");
    } else {
        if (q.type == "s" ? !(isWordOperand(q.operand) || q.operand == "zdsl") : !isWordOperand(q.operand))
            d.error = QStringLiteral("Unknown search option.");
        else if (q.words.isEmpty())
            d.error = QStringLiteral("No search words were given.");
    }
    return d;
}

bool knownSearchType(const QByteArray &t)
{
    static const char *const types[] = {"w", "n", "f", "p", "s", "q", "pr", "pc", "y"};
    for (const char *k : types)
        if (t == k)
            return true;
    return false;
}

QByteArray pageTypeLetter(const QByteArray &requestType)
{
    return requestType == "y" ? QByteArray("Y") : requestType;
}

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
