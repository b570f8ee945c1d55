// Writes results pages line by line; the body tags below are spelled nowhere else.
#include "server/resultspage.h"

#include <QUrl>

namespace server {

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kRule[] = "<HR>";
constexpr char kImagePrefix[] = "<IMG SRC=\"";
constexpr char kLinkPrefix[] = "<A HREF=\"";
constexpr char kUrlEnd[] = "\">";
constexpr char kEngine[] = "<SE>";
constexpr char kEngineEnd[] = "</SE>";
constexpr char kTitle[] = "<H1>";
constexpr char kTitleEnd[] = "</H1>";
constexpr char kParagraph[] = "<P>";
constexpr char kParagraphEnd[] = "</P>";
constexpr char kNothing[] = "<NO>Nothing matches your search.</NO>";
constexpr char kError[] = "<ER>";
constexpr char kErrorEnd[] = "</ER>";
constexpr char kTimeout[] = "<TI>";
constexpr char kTimeoutEnd[] = "</TI>";

void line(QByteArray &out, const QByteArray &text)
{
    out += text;
    out += kCrLf;
}

void linkLine(QByteArray &out, const char *prefix, const QByteArray &url)
{
    if (url.isEmpty())
        return;
    line(out, prefix + url + kUrlEnd);
}

} // namespace

QByteArray pageText(const QString &text)
{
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

QByteArray pageUrl(const QString &url)
{
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    if (!u.isValid())
        return {};
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp")
        && scheme != QLatin1String("mailto"))
        return {};
    if (scheme != QLatin1String("mailto") && u.host().isEmpty())
        return {};
    QByteArray e = u.toEncoded(QUrl::FullyEncoded);
    // toEncoded leaves a few characters that would break the line format.
    e.replace('"', "%22");
    e.replace('<', "%3C");
    e.replace('>', "%3E");
    e.replace(' ', "%20");
    return e;
}

QByteArray writeResultsPage(const ResultsPage &page)
{
    QByteArray out;
    out.reserve(512 + page.results.size() * 256);

    for (const auto &[tag, value] : page.header)
        line(out, '<' + tag + '>' + headerValue(value) + "</" + tag + '>');
    line(out, kRule);

    switch (page.status) {
    case PageStatus::Error:
        line(out, kError + pageText(page.message) + kErrorEnd);
        return out;
    case PageStatus::Unreachable:
        line(out, kTimeout + pageText(page.message) + kTimeoutEnd);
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
        linkLine(out, kImagePrefix, image);
        linkLine(out, kLinkPrefix, pageUrl(page.adLinkUrl));
        line(out, kRule);
    }

    // The line after an engine line is always taken as the engine's link: no link, no engine line.
    const QByteArray engineLink = pageUrl(page.engineUrl);
    if (!page.engineName.isEmpty() && !engineLink.isEmpty()) {
        line(out, kEngine + pageText(page.engineName) + kEngineEnd);
        linkLine(out, kLinkPrefix, engineLink);
    }

    if (nothing) {
        line(out, kNothing);
        return out;
    }

    for (const ResultRecord &r : page.results) {
        QByteArray title = pageText(r.title);
        if (title.isEmpty())
            title = pageText(r.url);
        if (title.isEmpty())
            title = "(untitled)";
        line(out, kTitle + title + kTitleEnd);
        for (const QString &p : r.paragraphs) {
            const QByteArray text = pageText(p);
            if (!text.isEmpty())
                line(out, kParagraph + text + kParagraphEnd);
        }
        linkLine(out, kLinkPrefix, pageUrl(r.url));
        line(out, kRule);
    }
    return out;
}

} // namespace server
