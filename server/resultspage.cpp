// Writes results pages line by line.
#include "server/resultspage.h"

#include <QDir>
#include <QUrl>

namespace server {

namespace {

namespace pagetag = protocol::pagetag;

constexpr char kCrLf[] = "\r\n";
constexpr char kNothingText[] = "Nothing matches your search.";

void line(QByteArray &out, const char *open, const QByteArray &text = {}, const char *close = "")
{
    out += open;
    out += text;
    out += close;
    out += kCrLf;
}

void linkLine(QByteArray &out, const char *prefix, const QByteArray &url)
{
    if (!url.isEmpty())
        line(out, prefix, url, pagetag::UrlEnd);
}

// Most texts need nothing but trimming; checking first is far cheaper than copying each one
// character by character (a page has a few hundred of them).
bool plainText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'<' || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

// The value of up to maxDigits decimal digits without a leading zero, as QUrl writes numbers
// back; -1 for anything else.
int plainNumber(QStringView digits, int maxDigits)
{
    if (digits.isEmpty() || digits.size() > maxDigits || (digits.size() > 1 && digits.front() == u'0'))
        return -1;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// A host QUrl keeps as it is: a name of lower-case labels of letters, digits and inner hyphens,
// none an IDN label, whose last label begins with a letter (so it is never read as an IPv4
// address), or an IPv4 address in its usual dotted form.
bool plainHost(QStringView host)
{
    if (host.isEmpty())
        return false;
    const QStringView last = host.mid(host.lastIndexOf(u'.') + 1);
    const bool name = !last.isEmpty() && last.front() >= u'a' && last.front() <= u'z';
    int labels = 0;
    for (const QStringView label : host.tokenize(u'.')) {
        ++labels;
        if (!name) {
            const int octet = plainNumber(label, 3);
            if (octet < 0 || octet > 255)
                return false;
            continue;
        }
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-'
            || label.startsWith(u"xn--"))
            return false;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'))
                return false;
        }
    }
    return name || labels == 4;
}

// A link QUrl would write back unchanged: http, https or ftp in lower case, a plain host and port,
// no user, and a path and query of printable ASCII that never needs encoding. Such links (nearly
// all of them) skip parsing, which costs about a microsecond a link.
bool plainLink(const QString &url)
{
    qsizetype start = 0;
    for (const QStringView scheme : { u"http://", u"https://", u"ftp://" }) {
        if (url.startsWith(scheme)) {
            start = scheme.size();
            break;
        }
    }
    if (start == 0)
        return false;
    qsizetype end = start;
    while (end < url.size() && url.at(end) != u'/' && url.at(end) != u'?')
        ++end;
    const QStringView authority = QStringView(url).mid(start, end - start);
    const qsizetype colon = authority.indexOf(u':');
    const int port = colon < 0 ? 1 : plainNumber(authority.mid(colon + 1), 5);
    if (!plainHost(colon < 0 ? authority : authority.left(colon)) || port < 1 || port > 65535)
        return false;
    for (qsizetype i = end; i < url.size(); ++i) {
        const char16_t u = url.at(i).unicode();
        if (u <= 0x20 || u >= 0x7f)
            return false;
        switch (u) {
        case u'"':
        case u'#':
        case u'%':
        case u'<':
        case u'>':
        case u'\\':
        case u'^':
        case u'`':
        case u'{':
        case u'|':
        case u'}':
            return false;
        default:
            break;
        }
    }
    return true;
}

// Characters known to be printable ASCII, straight into the page.
void appendAscii(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *d = out.data() + at;
    for (const QChar c : text)
        *d++ = char(c.unicode());
}

// Appends pageText(text); false when that is empty. Plain ASCII, nearly every text, is copied
// straight into the page rather than through a string of its own.
bool appendText(QByteArray &out, const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x20 || u >= 0x7f || u == u'<') {
            const QByteArray converted = pageText(text);
            out += converted;
            return !converted.isEmpty();
        }
    }
    appendAscii(out, QStringView(text).mid(begin, end - begin));
    return end > begin;
}

// A line of open, pageText(text) and close; nothing when the text is empty.
bool textLine(QByteArray &out, const char *open, const QString &text, const char *close)
{
    const qsizetype mark = out.size();
    out += open;
    if (!appendText(out, text)) {
        out.truncate(mark);
        return false;
    }
    out += close;
    out += kCrLf;
    return true;
}

void linkLine(QByteArray &out, const char *prefix, const QString &url, const QString &localFolder = {})
{
    if (!plainLink(url)) {
        linkLine(out, prefix, pageUrl(url, localFolder));
        return;
    }
    out += prefix;
    appendAscii(out, url);
    out += pagetag::UrlEnd;
    out += kCrLf;
}

} // namespace

QByteArray pageText(const QString &text)
{
    if (plainText(text))
        return text.trimmed().toUtf8();
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar(0x2028) || c == QChar(0x2029))
            s += QLatin1Char(' ');
        else if (c == QLatin1Char('<'))
            s += QChar(0x2039); // single left-pointing angle quotation mark
        else
            s += c;
    }
    return s.trimmed().toUtf8();
}

QByteArray headerValue(const QString &value)
{
    QByteArray v = pageText(value);
    v.replace(' ', '+');
    return v;
}

QByteArray pageUrl(const QString &url, const QString &localFolder)
{
    if (plainLink(url))
        return url.toLatin1();
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    if (!u.isValid())
        return {};
    const QString scheme = u.scheme().toLower();
    // file: only for a saved copy in the folder of saved pages (the gadget checks it again).
    const bool file = scheme == QLatin1String("file") && !localFolder.isEmpty()
        && QDir::cleanPath(u.toLocalFile()).startsWith(QDir::cleanPath(localFolder) + QLatin1Char('/'));
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp")
        && scheme != QLatin1String("mailto") && !file)
        return {};
    if (file ? !u.host().isEmpty() : scheme != QLatin1String("mailto") && u.host().isEmpty())
        return {};
    QByteArray e = u.toEncoded(QUrl::FullyEncoded);
    // toEncoded leaves a few characters that would break the line format.
    e.replace('"', "%22");
    e.replace('<', "%3C");
    e.replace('>', "%3E");
    e.replace(' ', "%20");
    return e;
}

QByteArray writeResultsPage(const PageContent &page)
{
    QByteArray out;
    out.reserve(512 + page.results.size() * 256);

    for (const auto &[tag, value] : page.header) {
        const protocol::TagText open = protocol::openingTag(tag);
        const protocol::TagText close = protocol::closingTag(tag);
        out.append(open.text, qsizetype(open.size));
        out += headerValue(value);
        out.append(close.text, qsizetype(close.size));
        out += kCrLf;
    }
    line(out, pagetag::Rule);

    switch (page.status) {
    case PageStatus::Error:
    case PageStatus::Failed: // not a writer's status; a page that says so is an error page
        line(out, pagetag::Error, pageText(page.message), pagetag::ErrorEnd);
        return out;
    case PageStatus::Unreachable:
        line(out, pagetag::Unreachable, pageText(page.message), pagetag::UnreachableEnd);
        return out;
    case PageStatus::Results:
    case PageStatus::Nothing:
        break;
    }

    const bool nothing = page.status == PageStatus::Nothing || page.results.isEmpty();

    // The advertisement record comes first: the gadget shows its image in the first row. A page
    // without results has no row to show it in, so it carries none.
    const QByteArray image = pageUrl(page.adImageUrl);
    if (!image.isEmpty() && !nothing) {
        linkLine(out, pagetag::Image, image);
        linkLine(out, pagetag::Link, pageUrl(page.adLinkUrl));
        line(out, pagetag::Rule);
    }

    // The line after an engine line is always taken as the engine's link: no link, no engine line.
    const QByteArray engineLink = pageUrl(page.engineUrl);
    if (!page.engineName.isEmpty() && !engineLink.isEmpty()) {
        line(out, pagetag::Engine, pageText(page.engineName), pagetag::EngineEnd);
        linkLine(out, pagetag::Link, engineLink);
    }

    if (nothing) {
        line(out, pagetag::Nothing, kNothingText, pagetag::NothingEnd);
        return out;
    }

    for (const ResultRecord &r : page.results) {
        if (!textLine(out, pagetag::Title, r.title, pagetag::TitleEnd)
            && !textLine(out, pagetag::Title, r.url, pagetag::TitleEnd))
            line(out, pagetag::Title, "(untitled)", pagetag::TitleEnd);
        for (const QString &p : r.paragraphs)
            textLine(out, pagetag::Paragraph, p, pagetag::ParagraphEnd);
        linkLine(out, pagetag::Link, r.url, page.localFolder);
        line(out, pagetag::Rule);
    }
    return out;
}

} // namespace server
