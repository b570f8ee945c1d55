// SearXNG JSON requests and the conversion of their answers into result records.
#include "server/upstream.h"

#include "protocol/searchletters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

namespace server {

// True for the five type letters only (web, news, headlines, kids, product). Every other type is
// answered from the local index even when an engine is set.
bool forwardsToUpstream(const QByteArray &type)
{
    namespace letter = protocol::typeletter;
    return type == letter::Web || type == letter::News || type == letter::Headlines || type == letter::Kids
        || type == letter::Product;
}

// The base keeps its scheme, host, port and path prefix, and "/search" is appended to that path.
QUrl upstreamSearchUrl(const QUrl &base, const SearchQuery &query)
{
    QUrl url = base;
    QString path = url.path();
    // Chops every trailing slash, so "/searx", "/searx/" and "/searx//" all become
    // "/searx/search".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/search"));

    const QStringList terms = searchTerms(query.words);
    QString q;
    // For the terms cat and dog: Phrase gives "cat dog" in quotes, Any gives cat OR dog, and All
    // gives cat dog. There is no default branch, so a word mode not listed here leaves q empty.
    switch (query.wordMode()) {
    case WordMode::Phrase: q = QLatin1Char('"') + terms.join(QLatin1Char(' ')) + QLatin1Char('"'); break;
    case WordMode::Any: q = terms.join(QLatin1String(" OR ")); break;
    case WordMode::All: q = terms.join(QLatin1Char(' ')); break;
    }
    // A product search is a web search for reviews of the product.
    if (query.type == protocol::typeletter::Product)
        q += QStringLiteral(" reviews");
    QUrlQuery uq;
    // q is percent-encoded before QUrlQuery takes it, so an & or = in the user's words stays
    // inside the q value.
    uq.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(q)));
    uq.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    // Headline searches use the same news category as news searches. Web, kids and product
    // searches use general.
    const bool news
        = query.type == protocol::typeletter::News || query.type == protocol::typeletter::Headlines;
    uq.addQueryItem(QStringLiteral("categories"), news ? QStringLiteral("news") : QStringLiteral("general"));
    // Kids searches ask for the engine's strictest safe search.
    if (query.type == protocol::typeletter::Kids)
        uq.addQueryItem(QStringLiteral("safesearch"), QStringLiteral("2"));
    // setQuery replaces any query string that the base URL already carried.
    url.setQuery(uq);
    return url;
}

// ok becomes true once a "results" array exists, and is turned back to false only by the
// unresponsive-engine rule below. A limit of zero or less keeps no records.
UpstreamOutcome parseUpstreamJson(const QByteArray &json, int limit)
{
    UpstreamOutcome out;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // Empty input and a top-level array both land here.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        out.reason = QStringLiteral("The search engine sent an unreadable answer.");
        return out;
    }
    const QJsonValue results = doc.object().value(QLatin1String("results"));
    if (!results.isArray()) {
        out.reason = QStringLiteral("The search engine sent no results list.");
        return out;
    }
    out.ok = true;
    QStringList engines;
    for (const QJsonValue &v : results.toArray()) {
        // The check comes before the link filter, so limit counts kept records, not array entries.
        // With limit 2 and entries [ftp, http, http, http], the second and third entries are kept.
        if (out.results.size() >= limit)
            break;
        const QJsonObject o = v.toObject();
        const QUrl link(o.value(QLatin1String("url")).toString());
        // A missing url gives an empty QUrl, which is invalid. mailto, ftp and relative links have
        // no http(s) scheme. All of these are skipped without a trace.
        if (!link.isValid() || (link.scheme() != QLatin1String("http") && link.scheme() != QLatin1String("https")))
            continue;
        ResultRecord r;
        r.title = o.value(QLatin1String("title")).toString().simplified();
        r.url = link.toString();
        const QString content = o.value(QLatin1String("content")).toString().simplified();
        // content comes first, then publishedDate, each only when non-empty, so a record has zero
        // to two paragraphs.
        if (!content.isEmpty())
            r.paragraphs += content;
        const QString published = o.value(QLatin1String("publishedDate")).toString().simplified();
        if (!published.isEmpty())
            r.paragraphs += published;
        const QString engine = o.value(QLatin1String("engine")).toString().simplified();
        // Engine names are deduplicated in first-seen order, so results from a, b, a give "a, b".
        // Only kept records contribute a name.
        if (!engine.isEmpty() && !engines.contains(engine))
            engines += engine;
        out.results += r;
    }
    out.engines = engines.join(QLatin1String(", "));

    // An engine that failed is listed in "unresponsive_engines" as [name, reason] while the answer
    // itself is a success; when nothing else came back, that failure is the answer.
    if (out.results.isEmpty()) {
        // Each entry should be [name, reason]. A shorter array yields empty strings through at(),
        // and entries without a name are dropped. ["x","timeout"] becomes "x (timeout)", and ["x"]
        // becomes "x".
        QStringList failed;
        for (const QJsonValue &v : doc.object().value(QLatin1String("unresponsive_engines")).toArray()) {
            const QJsonArray pair = v.toArray();
            const QString name = pair.at(0).toString().simplified();
            const QString why = pair.at(1).toString().simplified();
            if (!name.isEmpty())
                failed += why.isEmpty() ? name : name + QStringLiteral(" (") + why + QLatin1Char(')');
        }
        // Only an empty result list with at least one named failure becomes an error. Empty
        // results with no failures stay ok and mean nothing matched.
        if (!failed.isEmpty()) {
            out.ok = false;
            out.reason = QStringLiteral("The search engine could not be reached: ") + failed.join(QLatin1String(", "));
        }
    }
    return out;
}

// m_nam is a child of this client and is deleted with it.
UpstreamClient::UpstreamClient(const QUrl &base, int timeoutMs, int limit, QObject *parent)
    : QObject(parent)
    , m_base(base)
    , m_timeoutMs(timeoutMs)
    , m_limit(limit)
    , m_nam(new QNetworkAccessManager(this))
{
}

void UpstreamClient::search(const SearchQuery &query, QObject *context, std::function<void(UpstreamOutcome)> done)
{
    QNetworkRequest req(upstreamSearchUrl(m_base, query));
    req.setRawHeader("Accept", "application/json");
    // Silence ends a request early; the deadline below ends one that drips.
    req.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = m_nam->get(req);
    // Taken as it arrives, so that the reply never holds more than a little of the body.
    reply->setReadBufferSize(kUpstreamReadChunk);
    const int limit = m_limit;
    // If context is destroyed before the reply finishes, done never runs.
    QPointer<QObject> guard(context);

    // Shared through a shared_ptr so that every handler sees the same body and failure after
    // search() has returned.
    struct Transfer
    {
        QByteArray body;
        QString failure; // set before an abort: why the transfer was cut
    };
    auto transfer = std::make_shared<Transfer>();
    // The first reason wins, and nothing happens once the reply has finished. failure is set
    // before abort so the finished handler reports this reason instead of the cancel error. The
    // body's memory is released at once.
    const auto cut = [reply, transfer](const QString &why) {
        if (!transfer->failure.isEmpty() || reply->isFinished())
            return;
        transfer->failure = why;
        transfer->body.clear();
        transfer->body.squeeze();
        reply->abort();
    };
    const auto tooLarge = [cut]() { cut(QStringLiteral("The search engine's answer was too large.")); };
    // An announced length over the limit, such as 9 MiB against 8 MiB, is refused as soon as the
    // headers arrive, before any body is read.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge]() {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kUpstreamMaxAnswer)
            tooLarge();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, tooLarge]() {
        if (!transfer->failure.isEmpty())
            return;
        // Counts what is still buffered before reading it. With 8,000,000 bytes held and 400,000
        // available, the total of 8,400,000 exceeds 8,388,608, so the transfer is cut.
        if (transfer->body.size() + reply->bytesAvailable() > kUpstreamMaxAnswer) {
            tooLarge();
            return;
        }
        transfer->body += reply->readAll();
    });
    // Parented to the reply, so the timer is deleted with it and cannot fire for a reply that is
    // gone.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply,
            [cut]() { cut(QStringLiteral("The search engine did not answer in time.")); });
    deadline->start(m_timeoutMs);

    connect(reply, &QNetworkReply::finished, reply, [reply, transfer, limit, guard, done = std::move(done)]() {
        // Scheduled first, so every path below, including the early return, releases the reply.
        reply->deleteLater();
        if (!guard)
            return; // the client has gone
        UpstreamOutcome out;
        // status is 0 when there is no HTTP status attribute. The checks run in order: our own cut
        // reason first, because an abort surfaces as OperationCanceledError and would otherwise be
        // reported as a timeout even when the answer was too large.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!transfer->failure.isEmpty()) {
            out.reason = transfer->failure;
        } else if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
            out.reason = QStringLiteral("The search engine did not answer in time.");
        } else if (reply->error() != QNetworkReply::NoError) {
            out.reason = QStringLiteral("The search engine could not be reached: ") + reply->errorString();
        } else if (status != 200) {
            out.reason = QStringLiteral("The search engine answered with status %1.").arg(status);
        } else if (transfer->body.size() + reply->bytesAvailable() > kUpstreamMaxAnswer) {
            out.reason = QStringLiteral("The search engine's answer was too large.");
        } else {
            transfer->body += reply->readAll();
            out = parseUpstreamJson(transfer->body, limit);
        }
        // The body is dropped before done runs, because Transfer stays alive while the reply's
        // handlers do.
        transfer->body = QByteArray();
        done(out);
    });
}

} // namespace server
