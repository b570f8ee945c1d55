// Reading a fetched feed into items.
#include "server/feedparser.h"

#include "protocol/searchletters.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

namespace server {

namespace {

// Titles are cut to this many characters, and htmlToPlainText appends an ellipsis when it cuts.
constexpr qsizetype kMaxTitle = 300;

// True only for a valid http or https URL with a host. Item and channel links that fail are
// cleared rather than kept.
bool webUrl(const QString &url)
{
    const QUrl u(url);
    return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))
        && !u.host().isEmpty();
}

// Turns the text between "&" and ";" into characters. Numeric references take decimal, or hex
// after x or X. Zero, values beyond the last code point and surrogate halves become one space.
// Named references come from the table below; any other name gives an empty string, which the
// caller takes as "copy the & as written".
QString decodeReference(QStringView name)
{
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X')
            ? name.mid(2).toUInt(&ok, 16)
            : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QStringLiteral(" ");
        // The code point is passed as one UTF-32 unit; above U+FFFF this yields a surrogate pair.
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
    }
    static const QHash<QString, QString> named = {
        { QStringLiteral("amp"), QStringLiteral("&") },
        { QStringLiteral("lt"), QStringLiteral("<") },
        { QStringLiteral("gt"), QStringLiteral(">") },
        { QStringLiteral("quot"), QStringLiteral("\"") },
        { QStringLiteral("apos"), QStringLiteral("'") },
        { QStringLiteral("nbsp"), QStringLiteral(" ") },
        { QStringLiteral("mdash"), QStringLiteral("\u2014") },
        { QStringLiteral("ndash"), QStringLiteral("\u2013") },
        { QStringLiteral("hellip"), QStringLiteral("\u2026") },
        { QStringLiteral("rsquo"), QStringLiteral("\u2019") },
        { QStringLiteral("lsquo"), QStringLiteral("\u2018") },
        { QStringLiteral("rdquo"), QStringLiteral("\u201D") },
        { QStringLiteral("ldquo"), QStringLiteral("\u201C") },
        { QStringLiteral("copy"), QStringLiteral("\u00A9") },
        { QStringLiteral("eacute"), QStringLiteral("\u00E9") },
        { QStringLiteral("euro"), QStringLiteral("\u20AC") },
    };
    return named.value(name.toString(), QString());
}

// The title of an item is plain text in RSS but may carry escaped markup in the wild.
QString plainTitle(const QString &text)
{
    return htmlToPlainText(text, kMaxTitle);
}

} // namespace

// Walks the input once, copying text through put. Tags, comments and references are recognised in
// place, and everything else is copied as it stands. Reading stops once the output passes
// maxChars, so a long article costs only the part that fits.
QString htmlToPlainText(const QString &html, qsizetype maxChars)
{
    QString out;
    // The reservation is bounded by maxChars, so a huge input does not allocate its full size.
    out.reserve(qMin(html.size(), maxChars * 2));
    const qsizetype n = html.size();
    qsizetype i = 0;
    // Starts true, so blanks at the very start are never written; put folds each run of blanks,
    // control characters and replacement characters into one space.
    bool blank = true;
    auto put = [&](const QString &s) {
        for (const QChar c : s) {
            const bool space
                = c.isSpace() || c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter;
            if (space) {
                if (!blank)
                    out += u' ';
                blank = true;
            } else {
                out += c;
                blank = false;
            }
        }
    };
    // The <= lets out grow past maxChars, which is how the truncation below knows to add the
    // ellipsis.
    while (i < n && out.size() <= maxChars) {
        const QChar c = html.at(i);
        const QChar next = i + 1 < n ? html.at(i + 1) : QChar();
        // A "<" not followed by a letter, "/", "!" or "?" is text, so "a < b" keeps its sign.
        if (c == u'<' && (next.isLetter() || next == u'/' || next == u'!' || next == u'?')) {
            // Comments and the content of script and style are not text a reader sees.
            if (html.mid(i, 4) == QLatin1String("<!--")) {
                const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
                // An unclosed comment swallows the rest of the input.
                i = end < 0 ? n : end + 3;
                put(QStringLiteral(" "));
                continue;
            }
            qsizetype end = html.indexOf(u'>', i + 1);
            // A tag with no ">" ends the text there; nothing after it is kept.
            if (end < 0)
                break;
            // Only the first 16 characters after "<" are looked at, lowercased.
            const QString tag = html.mid(i + 1, qMin<qsizetype>(end - i - 1, 16)).toLower();
            for (const QLatin1String hidden : { QLatin1String("script"), QLatin1String("style") }) {
                // The name must end right after "script" or "style": "<style type=x>" hides its
                // content but "<stylesheet>" does not.
                if (tag.startsWith(hidden)
                    && (tag.size() == hidden.size() || !tag.at(hidden.size()).isLetterOrNumber())) {
                    const qsizetype close
                        = html.indexOf(QLatin1String("</") + hidden, end + 1, Qt::CaseInsensitive);
                    const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(u'>', close);
                    // With no closing tag, the whole rest of the input is skipped.
                    end = closeEnd < 0 ? n - 1 : closeEnd;
                    break;
                }
            }
            i = end + 1;
            // Inline markup sits inside words ("<b>down</b>hill"); other tags part them.
            static const QStringList inlineTags = { QStringLiteral("a"), QStringLiteral("b"),
                QStringLiteral("i"), QStringLiteral("u"), QStringLiteral("em"), QStringLiteral("strong"),
                QStringLiteral("span"), QStringLiteral("code"), QStringLiteral("small"),
                QStringLiteral("big"), QStringLiteral("sub"), QStringLiteral("sup"), QStringLiteral("abbr"),
                QStringLiteral("font"), QStringLiteral("tt"), QStringLiteral("mark"), QStringLiteral("q"),
                QStringLiteral("cite"), QStringLiteral("kbd"), QStringLiteral("s") };
            // The name stops at the first character outside a-z and 0-9, so "<b class=x>" and
            // "</b>" both give "b".
            QString name = tag.startsWith(u'/') ? tag.mid(1) : tag;
            static const QRegularExpression nonName(QStringLiteral("[^a-z0-9]"));
            name = name.section(nonName, 0, 0);
            // Example: "<b>down</b>hill" gives "downhill", while "one<br>two" gives "one two".
            if (!inlineTags.contains(name))
                put(QStringLiteral(" "));
            continue;
        }
        if (c == u'&') {
            qsizetype j = i + 1;
            // Up to ten letters, digits or "#" may follow "&". "&amp;" decodes to "&", but
            // "&bogus;" or a bare "&" falls through and is copied as text.
            while (j < n && j - i <= 10 && (html.at(j).isLetterOrNumber() || html.at(j) == u'#'))
                ++j;
            if (j < n && html.at(j) == u';' && j > i + 1) {
                const QString decoded = decodeReference(QStringView(html).mid(i + 1, j - i - 1));
                if (!decoded.isEmpty()) {
                    put(decoded);
                    i = j + 1;
                    continue;
                }
            }
        }
        put(QString(c));
        ++i;
    }
    // Trimming before the length test drops a trailing space that put may have added.
    out = out.trimmed();
    if (out.size() > maxChars) {
        out.truncate(maxChars);
        // A cut between the halves of a surrogate pair would leave half a character, so a lone
        // high half is removed too.
        if (out.at(out.size() - 1).isHighSurrogate())
            out.chop(1);
        out = out.trimmed() + QStringLiteral("\u2026");
    }
    return out;
}

// Tries ISO 8601 first. Then it tries RFC 2822 after turning the zone names below into numeric
// offsets, then RFC 2822 again without the first five characters. Each result is converted to UTC;
// an empty or unreadable text gives an invalid QDateTime.
QDateTime parseFeedDate(const QString &text)
{
    // simplified folds inner runs of blanks into single spaces, which the suffixes below and the
    // fixed offsets of the weekday retry rely on.
    QString s = text.simplified();
    if (s.isEmpty())
        return {};
    QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (d.isValid())
        return d.toUTC();
    // Zone names RFC 822 allows that the RFC 2822 reader does not take.
    static const QList<QPair<QString, QString>> zones = {
        { QStringLiteral(" GMT"), QStringLiteral(" +0000") },
        { QStringLiteral(" UTC"), QStringLiteral(" +0000") },
        { QStringLiteral(" UT"), QStringLiteral(" +0000") },
        { QStringLiteral(" Z"), QStringLiteral(" +0000") },
        { QStringLiteral(" EST"), QStringLiteral(" -0500") },
        { QStringLiteral(" EDT"), QStringLiteral(" -0400") },
        { QStringLiteral(" CST"), QStringLiteral(" -0600") },
        { QStringLiteral(" CDT"), QStringLiteral(" -0500") },
        { QStringLiteral(" MST"), QStringLiteral(" -0700") },
        { QStringLiteral(" MDT"), QStringLiteral(" -0600") },
        { QStringLiteral(" PST"), QStringLiteral(" -0800") },
        { QStringLiteral(" PDT"), QStringLiteral(" -0700") },
    };
    for (const auto &[name, offset] : zones) {
        if (s.endsWith(name)) {
            // Example: "... 10:00:00 EST" becomes "... 10:00:00 -0500". Only the first matching
            // suffix is replaced.
            s.chop(name.size());
            s += offset;
            break;
        }
    }
    d = QDateTime::fromString(s, Qt::RFC2822Date);
    // The retry drops a prefix such as "Mon, " and reads the date without its weekday.
    if (!d.isValid() && s.size() > 5 && s.at(3) == u',') // a weekday that does not match the date
        d = QDateTime::fromString(s.mid(5), Qt::RFC2822Date);
    return d.isValid() ? d.toUTC() : QDateTime();
}

namespace {

// A feed in UTF-8 (declared or by default) with a few bad bytes is still read, the bad bytes
// replaced; the XML reader would otherwise stop at the first of them.
QByteArray repairedUtf8(const QByteArray &data)
{
    // Only the first 256 bytes are searched for a declaration, lowercased so that "UTF-8" matches.
    const QByteArray head = data.left(256).toLower();
    const qsizetype at = head.indexOf("encoding=");
    if (at >= 0) {
        // Skips "encoding=" and its opening quote. encoding="UTF-8" leaves "utf-8\"", which passes
        // the test below, while any other encoding returns the bytes untouched.
        const QByteArray name = head.mid(at + 10, 6);
        if (!name.startsWith("utf-8") && !name.startsWith("utf8"))
            return data;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(data);
    // When the decoder met bad bytes, the decoded text, with replacement characters in their
    // place, is encoded again; clean input is returned as it came.
    return decoder.hasError() ? text.toUtf8() : data;
}

} // namespace

// Walks the XML token stream once, tracking element depth by hand. The first element decides
// whether this is a feed at all. Outside items it picks up the channel's title and link. Inside an
// item it reads only the item's direct children into the locals below, and finish turns them into
// a FeedItem when the item closes.
FeedParse parseFeedDocument(const QByteArray &data, int maxItems)
{
    FeedParse r;
    QXmlStreamReader xml(repairedUtf8(data));
    // Declared entities are how a billion-laughs document grows; a feed has no need of them.
    xml.setEntityExpansionLimit(0);
    bool inItem = false;
    bool sawRoot = false;
    // Counts open elements. readElementText and skipCurrentElement consume the end tag, so each
    // such call is followed by --depth; elements left open are counted down when their EndElement
    // token arrives.
    int depth = 0;
    int itemDepth = 0;
    FeedItem item;
    QString itemId;
    // Raw strings for each item are kept apart from item so that finish can choose between them:
    // summary over content, published over updated.
    QString datePublished;
    QString dateUpdated;
    QString rawSummary;
    QString rawContent;

    auto finish = [&]() {
        item.title = plainTitle(item.title);
        item.summary = htmlToPlainText(!rawSummary.isEmpty() ? rawSummary : rawContent);
        item.published = parseFeedDate(!datePublished.isEmpty() ? datePublished : dateUpdated);
        if (!webUrl(item.url))
            item.url.clear();
        // The id is capped at 1000 characters. With none given, the link stands in, else the title
        // and the raw date joined by a newline.
        item.id = itemId.trimmed().left(1000);
        if (item.id.isEmpty())
            item.id = !item.url.isEmpty() ? item.url : item.title + QLatin1Char('\n') + datePublished;
        // An item with neither title nor summary is counted as dropped, and so is one past
        // maxItems.
        if (item.title.isEmpty() && item.summary.isEmpty())
            ++r.dropped;
        else if (r.items.size() >= maxItems)
            ++r.dropped;
        else
            r.items += item;
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            // Any declared entity refuses the whole document, dropping even items already read.
            if (!xml.entityDeclarations().isEmpty()) {
                r.items.clear();
                r.error = QStringLiteral("the feed declares entities (refused)");
                return r;
            }
            continue;
        }
        if (token == QXmlStreamReader::EndElement) {
            // Only the end tag at the item's own depth closes it; nested end tags just unwind the
            // depth.
            if (inItem && depth == itemDepth) {
                inItem = false;
                finish();
            }
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView name = xml.name();
        if (!sawRoot) {
            sawRoot = true;
            // rss, feed and RDF are accepted as the first element; anything else, such as an HTML
            // page, is refused at once, with the name cut to 40 characters for the message.
            if (name != QLatin1String("rss") && name != QLatin1String("feed")
                && name != QLatin1String("RDF")) {
                r.error = QStringLiteral("not a feed (the document is <%1>)").arg(name.left(40).toString());
                return r;
            }
            continue;
        }
        if (name == QLatin1String("item") || name == QLatin1String("entry")) {
            // Items past the limit are counted and skipped whole, without reading their content.
            if (r.items.size() >= maxItems) {
                ++r.dropped;
                xml.skipCurrentElement();
                --depth;
                continue;
            }
            inItem = true;
            itemDepth = depth;
            item = FeedItem();
            itemId.clear();
            datePublished.clear();
            dateUpdated.clear();
            rawSummary.clear();
            rawContent.clear();
            continue;
        }
        const bool isLink = name == QLatin1String("link");
        if (!inItem) {
            // The channel's own title and link; items of RSS 1.0 sit beside the channel.
            if (name == QLatin1String("title") && r.title.isEmpty()) {
                r.title = plainTitle(xml.readElementText(QXmlStreamReader::SkipChildElements));
                --depth;
            } else if (isLink && r.link.isEmpty()
                && xml.attributes().value(QLatin1String("rel")) != QLatin1String("self")) {
                // A link with rel="self" was passed over above, since it does not name the home
                // page. The address is taken from href when present, else from the element's text.
                const QString href = xml.attributes().value(QLatin1String("href")).toString().trimmed();
                r.link = !href.isEmpty() ? href
                                         : xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                // When href was used, the element is still open, and its EndElement token will
                // decrement depth instead.
                if (xml.isEndElement())
                    --depth;
                if (!webUrl(r.link))
                    r.link.clear();
            }
            continue;
        }
        // Only the item's own children: a nested element's title is not the item's.
        if (depth != itemDepth + 1)
            continue;
        bool readText = true;
        if (name == QLatin1String("title")) {
            // IncludeChildElements keeps the text of markup inside the title; plainTitle flattens
            // it later in finish.
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (isLink) {
            const QString href = xml.attributes().value(QLatin1String("href")).toString().trimmed();
            const QStringView rel = xml.attributes().value(QLatin1String("rel"));
            if (!href.isEmpty()) {
                // Among several links, an alternate or unlabelled one wins, and a link with
                // another rel is used only while no address is set. A relative href is resolved
                // against the channel's link.
                if (rel.isEmpty() || rel == QLatin1String("alternate") || item.url.isEmpty())
                    item.url = QUrl(r.link).resolved(QUrl(href)).toString();
                // The element with href is left open, so its EndElement token decrements depth.
                readText = false;
            } else {
                item.url = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            }
        } else if (name == QLatin1String("description") || name == QLatin1String("summary")) {
            rawSummary = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == QLatin1String("content") || name == QLatin1String("encoded")) {
            rawContent = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == QLatin1String("pubDate") || name == QLatin1String("published")
            || name == QLatin1String("issued") || name == QLatin1String("date")) {
            datePublished = xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("updated") || name == QLatin1String("modified")) {
            dateUpdated = xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("guid") || name == QLatin1String("id")) {
            // An absent isPermaLink counts as true; only an explicit "false" keeps a guid from
            // serving as the link.
            const bool permalink
                = xml.attributes().value(QLatin1String("isPermaLink")) != QLatin1String("false");
            itemId = xml.readElementText(QXmlStreamReader::SkipChildElements);
            // A guid fills the link only when no link came before it and it is itself a web
            // address.
            if (name == QLatin1String("guid") && permalink && item.url.isEmpty() && webUrl(itemId.trimmed()))
                item.url = itemId.trimmed();
        } else {
            // Unknown elements are left open. Their children sit deeper than itemDepth + 1 and are
            // skipped.
            readText = false;
        }
        if (readText && xml.isEndElement())
            --depth;
    }
    // A read fault becomes r.error only when no item was read; otherwise the items before the
    // fault come back with no error. sawRoot tells a document that started as a feed from one that
    // never did.
    if (xml.hasError()) {
        const QString why = xml.errorString().left(200);
        if (r.items.isEmpty())
            r.error = sawRoot ? QStringLiteral("not a readable feed: %1").arg(why)
                              : QStringLiteral("not a feed: %1").arg(why);
    } else if (!sawRoot) {
        r.error = QStringLiteral("empty document");
    }
    return r;
}

// Collects the xmlUrl of every outline element at any depth, web addresses only and each once, in
// document order. Declared entities refuse the whole list. When error is given, it is cleared on
// success, and a read fault after at least one address keeps those addresses.
QStringList opmlFeedUrls(const QByteArray &data, QString *error)
{
    QStringList urls;
    QXmlStreamReader xml(data);
    xml.setEntityExpansionLimit(0);
    bool sawOpml = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isDTD() && !xml.entityDeclarations().isEmpty()) {
            if (error)
                *error = QStringLiteral("the list declares entities (refused)");
            return {};
        }
        if (!xml.isStartElement())
            continue;
        // The opml element is only noted, not required to come first; its absence is reported
        // after the walk.
        if (xml.name() == QLatin1String("opml"))
            sawOpml = true;
        if (xml.name() != QLatin1String("outline"))
            continue;
        const QString url = xml.attributes().value(QLatin1String("xmlUrl")).toString().trimmed();
        if (webUrl(url) && !urls.contains(url))
            urls += url;
    }
    if (error) {
        if (xml.hasError() && urls.isEmpty())
            *error = QStringLiteral("not a readable OPML file: %1").arg(xml.errorString().left(200));
        else if (!sawOpml)
            *error = QStringLiteral("not an OPML file");
        else
            error->clear();
    }
    return urls;
}

QList<Document> feedDocuments(const QString &feedLink, const QList<FeedItem> &items)
{
    QList<Document> docs;
    docs.reserve(items.size());
    for (const FeedItem &item : items) {
        Document d;
        d.type = protocol::typeletter::Headlines;
        // An untitled item takes the first 120 characters of its summary as title. The summary is
        // left out of the description only when it equals the title.
        d.title = item.title.isEmpty() ? item.summary.left(120) : item.title;
        QStringList lines;
        if (!item.summary.isEmpty() && item.summary != d.title)
            lines += item.summary;
        // The date as feeds write it; the feed's own name is not searched, or every item of a
        // feed named after a word would match that word.
        if (item.published.isValid())
            lines += QLocale::c().toString(
                item.published.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        d.description = lines.join(QLatin1Char('\n'));
        // An item without its own link points to the feed's home page.
        d.url = item.url.isEmpty() ? feedLink : item.url;
        // Headlines list newest first: the ranking puts the larger number first.
        d.popularity = item.published.isValid() ? double(item.published.toSecsSinceEpoch()) : 0.0;
        docs += d;
    }
    return docs;
}

} // namespace server
