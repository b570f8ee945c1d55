// Reading a fetched feed: RSS 0.9x, 1.0 and 2.0, and Atom, into items with plain-text summaries.
#pragma once

#include "server/searchindex.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace server {

struct FeedItem {
    QString id; // guid or id; the link, or title and date, when the feed gives none
    QString title;
    QString url; // http or https only
    QString summary; // plain text
    QDateTime published; // invalid when the feed gives no date it can be read from
};

struct FeedParse {
    QString title; // the feed's own title
    QString link; // the feed's home page
    QList<FeedItem> items;
    int dropped = 0; // items past the limit, or with neither title nor summary
    QString error; // set when nothing usable came out; items read before a fault are kept
};

inline constexpr int kMaxFeedItems = 1000;

// Never expands entities a document declares (a feed that declares any is refused), reads at
// most maxItems items, and keeps what came before a fault in the document.
FeedParse parseFeedDocument(const QByteArray &data, int maxItems = kMaxFeedItems);

// Text of an HTML fragment as a reader sees it: tags gone, script and style with their content
// gone, character references decoded, blanks folded, at most maxChars characters.
QString htmlToPlainText(const QString &html, qsizetype maxChars = 2000);

// RFC 822 dates of RSS ("Mon, 14 Dec 2026 10:00:00 GMT") and ISO 8601 ones of Atom and Dublin Core.
QDateTime parseFeedDate(const QString &text);

// The feed addresses of an OPML document (every outline with an xmlUrl), http and https only.
QStringList opmlFeedUrls(const QByteArray &data, QString *error = nullptr);

// The index documents of a feed's items: headlines (type pc), newest first by their date.
QList<Document> feedDocuments(const QString &feedLink, const QList<FeedItem> &items);

} // namespace server
