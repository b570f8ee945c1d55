// Results page parser: one pass over the page's lines; the rows point into the page's own bytes.
#include "results/resultspage.h"

#include "protocol/searchletters.h"
#include "results/resultslog.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

using Line = std::string_view;

namespace pagetag = protocol::pagetag;
using protocol::lineClass;

struct KnownTag {
    HeaderTagName name;
    bool converted; // type letters and operand codes are used as written
};

// The order in which a header line is examined; "<SEARCHTYPE>" comes first so that the operand
// and text of the same line go to the type that line names.
constexpr KnownTag kTags[] = {
    { HeaderTagName::SearchType, false },
    { HeaderTagName::SearchText, true },
    { HeaderTagName::SearchOperand, false },
    { HeaderTagName::SearchTitle, true },
    { HeaderTagName::SearchActor, true },
    { HeaderTagName::SearchDirector, true },
    { HeaderTagName::SearchFName, true },
    { HeaderTagName::SearchLName, true },
    { HeaderTagName::SearchOrg, true },
    { HeaderTagName::SearchCity, true },
    { HeaderTagName::SearchState, true },
    { HeaderTagName::SearchPlatform, true },
};

// "<SEARCHTYPE>" and so on, by HeaderTagName.
constexpr std::array<protocol::TagText, protocol::kHeaderTagCount> openingTags()
{
    std::array<protocol::TagText, protocol::kHeaderTagCount> tags {};
    for (int i = 0; i < protocol::kHeaderTagCount; ++i)
        tags[std::size_t(i)] = protocol::openingTag(HeaderTagName(i));
    return tags;
}
constexpr std::array<protocol::TagText, protocol::kHeaderTagCount> kOpeningTags = openingTags();

QByteArray bytes(Line s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Only the blank counts as a space, as everywhere in the form.
Line trimSpaces(Line s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}

bool equalsNoCase(Line s, std::string_view upper)
{
    if (s.size() != upper.size())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (upperAscii(s[i]) != upper[i])
            return false;
    }
    return true;
}

// Position just after the first occurrence of an upper-case prefix that starts with "<", matched
// without regard to case; npos when the line has none.
size_t afterPrefixNoCase(Line line, std::string_view upperPrefix)
{
    size_t from = 0;
    while (from < line.size()) {
        const void *lt = std::memchr(line.data() + from, '<', line.size() - from);
        if (!lt)
            return Line::npos;
        const size_t at = size_t(static_cast<const char *>(lt) - line.data());
        if (equalsNoCase(line.substr(at, upperPrefix.size()), upperPrefix))
            return at + upperPrefix.size();
        from = at + 1;
    }
    return Line::npos;
}

enum class UrlCheck { Found, NoPrefix, NotClosed };

// The URL of a link or image line: from the prefix to the first double quote followed by ">".
UrlCheck urlOf(Line line, std::string_view upperPrefix, Line &url)
{
    const size_t start = afterPrefixNoCase(line, upperPrefix);
    if (start == Line::npos)
        return UrlCheck::NoPrefix;
    size_t from = start;
    while (from < line.size()) {
        const void *q = std::memchr(line.data() + from, '"', line.size() - from);
        if (!q)
            break;
        const size_t at = size_t(static_cast<const char *>(q) - line.data());
        if (at + 1 < line.size() && line[at + 1] == '>') {
            url = line.substr(start, at - start);
            return UrlCheck::Found;
        }
        from = at + 1;
    }
    return UrlCheck::NotClosed;
}

QByteArray convertedValue(Line given)
{
    QByteArray v = bytes(trimSpaces(given));
    v.replace('+', ' ');
    return v;
}

} // namespace

class ResultsPageParser
{
public:
    ResultsPageParser(const QByteArray &page, PageKind kind, bool currentTypeIsStocks)
        : m_base(page.constData())
        , m_rest(page.constData(), size_t(page.size()))
        , m_kind(kind)
    {
        m_page.m_source = page;
        m_page.stocks = currentTypeIsStocks;
        // Room for a typical page without regrowing; untouched room costs nothing.
        m_page.m_rows.reserve(size_t(page.size() / 128) + 1);
        m_page.m_pieces.reserve(size_t(page.size() / 64) + 1);
    }

    ResultsPage run()
    {
        Line line;
        bool inHeader = true;
        while (nextLine(line)) {
            if (inHeader) {
                if (m_kind == PageKind::SavedSearch && !headerLine(line))
                    break;
                if (equalsNoCase(trimSpaces(line), pagetag::Rule))
                    inHeader = false;
            } else if (!bodyLine(line)) {
                break;
            }
        }
        return std::move(m_page);
    }

private:
    // A line ends at CR LF or at a lone CR; a lone LF stays in the line.
    bool nextLine(Line &line)
    {
        if (m_rest.empty())
            return false;
        ++m_lineNumber;
        const void *cr = std::memchr(m_rest.data(), '\r', m_rest.size());
        if (!cr) {
            line = m_rest;
            m_rest = Line();
            return true;
        }
        const size_t len = size_t(static_cast<const char *>(cr) - m_rest.data());
        line = m_rest.substr(0, len);
        size_t skip = len + 1;
        if (skip < m_rest.size() && m_rest[skip] == '\n')
            ++skip;
        m_rest.remove_prefix(skip);
        return true;
    }

    bool fail(const QString &why)
    {
        m_page.status = PageStatus::Failed;
        m_page.failure = QStringLiteral("line %1: %2").arg(m_lineNumber).arg(why);
        return false;
    }

    bool headerLine(Line line)
    {
        if (!std::memchr(line.data(), '<', line.size()))
            return true;
        for (const KnownTag &known : kTags) {
            const Line text = kOpeningTags[size_t(known.name)].view();
            const size_t at = line.find(text);
            if (at == Line::npos)
                continue;
            const size_t start = at + text.size();
            const size_t end = line.find('<', start);
            if (end == Line::npos)
                return fail(QStringLiteral("header tag value without a closing \"<\""));
            const Line given = line.substr(start, end - start);
            HeaderTag tag;
            tag.tag = known.name;
            tag.given = bytes(given);
            tag.value = known.converted ? convertedValue(given) : tag.given;
            if (known.name == HeaderTagName::SearchType) {
                // Stocks rows are shown expanded; a letter naming no type leaves the form's type.
                if (const auto type = protocol::searchTypeFromPageLetter(tag.value))
                    m_page.stocks = *type == protocol::SearchType::Stocks;
            }
            m_page.header.append(std::move(tag));
        }
        return true;
    }

    // The record's row, made on its first row line. Only this last row ever changes, so its
    // pieces are always the last ones and can be replaced in place.
    ResultsPage::Row &recordRow()
    {
        if (!m_rowOpen) {
            ResultsPage::Row row;
            row.firstPiece = m_page.m_pieces.size();
            m_page.m_rows.push_back(row);
            m_rowOpen = true;
        }
        return m_page.m_rows.back();
    }

    qsizetype offset(Line s) const { return qsizetype(s.data() - m_base); }

    void setText(qsizetype at, qsizetype size)
    {
        ResultsPage::Row &row = recordRow();
        m_page.m_pieces.resize(row.firstPiece);
        m_page.m_pieces.push_back({ at, size, false });
        row.pieceCount = 1;
    }

    void addParagraph(Line text)
    {
        ResultsPage::Row &row = recordRow();
        m_page.m_pieces.push_back({ offset(text), qsizetype(text.size()), true });
        ++row.pieceCount;
    }

    void setLink(Line url)
    {
        ResultsPage::Row &row = recordRow();
        row.linkAt = offset(url);
        row.linkSize = qsizetype(url.size());
    }

    // The text runs to the next "<"; a line with none after its ">" gives all the rest, so a
    // description written without a closing tag is not lost.
    static Line lineText(Line line, size_t gt)
    {
        const Line text = line.substr(gt + 1);
        if (const void *lt = std::memchr(text.data(), '<', text.size()))
            return text.substr(0, size_t(static_cast<const char *>(lt) - text.data()));
        return text;
    }

    bool bodyLine(Line line)
    {
        // The class is the line up to its first ">", cut to three characters; those that mean
        // something all start with "<" and are three characters long.
        if (line.size() < 3 || line[0] != '<' || line[1] == '>')
            return true;
        const int lineTag = lineClass(upperAscii(line[1]), upperAscii(line[2]));
        // Link and image lines need no search for their ">": a closed URL has one.
        if (lineTag == lineClass(pagetag::Link))
            return linkLine(line);
        if (lineTag == lineClass(pagetag::Image))
            return imageLine(line);

        // The ">" is near the start on nearly every line; a short loop beats a call.
        size_t gt = 2;
        const size_t near = std::min<size_t>(line.size(), 16);
        while (gt < near && line[gt] != '>')
            ++gt;
        if (gt == near) {
            const void *found = std::memchr(line.data() + gt, '>', line.size() - gt);
            if (!found)
                return true; // no ">": no class
            gt = size_t(static_cast<const char *>(found) - line.data());
        }

        switch (lineTag) {
        case lineClass(pagetag::Engine):
            m_page.engineLabel = bytes(lineText(line, gt));
            m_enginePending = true;
            return true;
        case lineClass(pagetag::Title): {
            const Line text = lineText(line, gt);
            setText(offset(text), qsizetype(text.size()));
            return true;
        }
        case lineClass(pagetag::Rule):
            m_rowOpen = false;
            return true;
        case lineClass(pagetag::Paragraph):
            addParagraph(lineText(line, gt));
            return true;
        case lineClass(pagetag::Nothing):
            m_page.status = PageStatus::Nothing;
            m_page.message.clear();
            m_rowOpen = false;
            return true;
        case lineClass(pagetag::Error):
            m_page.status = PageStatus::Error;
            m_page.message = bytes(lineText(line, gt));
            m_rowOpen = false;
            return true;
        case lineClass(pagetag::Unreachable):
            m_page.status = PageStatus::Unreachable;
            m_page.message = bytes(lineText(line, gt));
            m_rowOpen = false;
            return true;
        default:
            return true;
        }
    }

    static QString notFound(const char *what, const char *prefix)
    {
        return QLatin1String(what) + QLatin1String(" line without ") + QLatin1String(prefix);
    }

    static QString notClosed(const char *what)
    {
        return QLatin1String(what) + QLatin1String(" URL not closed by a double quote and \">\"");
    }

    // A line without any ">" has no class and is ignored, whatever it starts with.
    static bool hasNoClass(Line line) { return !std::memchr(line.data(), '>', line.size()); }

    // HTML does not care about the case of "<IMG SRC=" or "<A HREF=", so neither do we; a line
    // without the prefix or without the closing quote and ">" has no URL and stops the page.
    bool imageLine(Line line)
    {
        Line url;
        if (const UrlCheck check = urlOf(line, pagetag::Image, url); check != UrlCheck::Found)
            return hasNoClass(line)
                || fail(check == UrlCheck::NoPrefix ? notFound("image", pagetag::Image) : notClosed("image"));
        setLink(url);
        if (m_kind == PageKind::CurrentSearch)
            setText(-1, qsizetype(sizeof kRetrievingAdText - 1));
        m_page.adUrl = bytes(url);
        m_page.adRow = qsizetype(m_page.m_rows.size()) - 1;
        return true;
    }

    bool linkLine(Line line)
    {
        Line url;
        if (const UrlCheck check = urlOf(line, pagetag::Link, url); check != UrlCheck::Found)
            return hasNoClass(line)
                || fail(check == UrlCheck::NoPrefix ? notFound("link", pagetag::Link) : notClosed("link"));
        if (m_enginePending) {
            m_page.engineLink = bytes(url);
            m_enginePending = false;
            return true;
        }
        setLink(url);
        return true;
    }

    const char *m_base;
    Line m_rest;
    PageKind m_kind;
    ResultsPage m_page;
    qsizetype m_lineNumber = 0;
    bool m_rowOpen = false;
    bool m_enginePending = false; // lasts across records, until the next link line
};

ResultRow ResultsPage::row(qsizetype i) const
{
    const Row &r = m_rows.at(size_t(i));
    const auto begin = m_pieces.begin() + std::ptrdiff_t(r.firstPiece);
    const auto end = begin + std::ptrdiff_t(r.pieceCount);
    qsizetype size = 0;
    for (auto p = begin; p != end; ++p)
        size += p->size + (p->paragraph ? 1 : 0);

    ResultRow out;
    out.text.reserve(size);
    for (auto p = begin; p != end; ++p) {
        if (p->paragraph)
            out.text.append('\r');
        out.text.append(p->at < 0 ? kRetrievingAdText : m_source.constData() + p->at, p->size);
    }
    out.link = m_source.mid(r.linkAt, r.linkSize);
    out.expanded = stocks;
    return out;
}

QByteArray headerTagName(HeaderTagName tag)
{
    const std::string_view name = protocol::tagName(tag);
    return QByteArray(name.data(), qsizetype(name.size()));
}

QByteArray pageStatusName(PageStatus status)
{
    switch (status) {
    case PageStatus::Results:
        return "results";
    case PageStatus::Nothing:
        return "nothing";
    case PageStatus::Error:
        return "error";
    case PageStatus::Unreachable:
        return "unreachable";
    case PageStatus::Failed:
        return "failed";
    }
    return "failed";
}

ResultsPage parseResultsPage(const QByteArray &page, PageKind kind, bool currentTypeIsStocks)
{
    return ResultsPageParser(page, kind, currentTypeIsStocks).run();
}

ResultsPage readResultsPage(const QString &path, PageKind kind, bool currentTypeIsStocks)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcResults) << "cannot open results page" << path << file.errorString();
        ResultsPage failed;
        failed.status = PageStatus::Failed;
        failed.failure = file.errorString();
        return failed;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCDebug(lcResults) << "cannot read results page" << path << file.errorString();
        ResultsPage failed;
        failed.status = PageStatus::Failed;
        failed.failure = file.errorString();
        return failed;
    }
    return parseResultsPage(data, kind, currentTypeIsStocks);
}

QString badResultsText(const ResultsPage &page)
{
    switch (page.status) {
    case PageStatus::Nothing:
        return QStringLiteral("Nothing matches your search request. You may want to try again, this time:");
    case PageStatus::Error:
        return QStringLiteral("The Trawlix encountered a problem searching the internet.\r\n\r\n(")
            + pageText(page.message) + QLatin1Char(')');
    case PageStatus::Unreachable:
        return QStringLiteral("The search engine used for this search type could not be reached. "
                              "Please try again later.\r\n\r\n(")
            + pageText(page.message) + QLatin1Char(')');
    case PageStatus::Results:
    case PageStatus::Failed:
        break;
    }
    return QString();
}
