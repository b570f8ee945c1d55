// Fetching feeds over HTTP.
#include "server/feedfetcher.h"

#include "platform/programinfo.h"
#include "settings/proxysettings.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

bool isLoopbackHost(const QString &host)
{
    // A name that is not an address makes a null QHostAddress, which is not loopback, so only
    // "localhost" and literal loopback addresses match.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

class ProxyFactory final : public QNetworkProxyFactory
{
public:
    explicit ProxyFactory(FeedProxyFn fn)
        : m_fn(std::move(fn))
    { }
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        // Without a proxy function, and for loopback hosts, requests go direct.
        if (!m_fn || isLoopbackHost(query.url().host()))
            return { QNetworkProxy(QNetworkProxy::NoProxy) };
        return { m_fn(query.url()) };
    }

private:
    FeedProxyFn m_fn;
};

} // namespace

QNetworkProxy gadgetProxyFor(const QUrl &url)
{
    if (isLoopbackHost(url.host()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const ProxyConfig config = readProxySettings();
    if (!config.enabled || config.server.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QString text = QString::fromLatin1(config.server);
    const qsizetype colon = text.indexOf(u':');
    const QString host = colon < 0 ? text : text.left(colon);
    // "proxy.lan:3128" gives host proxy.lan and port 3128, and "proxy.lan" alone gives port 8080.
    // A port that is not a number parses as 0 and falls back to a direct connection.
    const int port = colon < 0 ? 8080 : text.mid(colon + 1).toInt();
    if (host.isEmpty() || port <= 0 || port > 65535)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port));
}

struct FeedFetcher::Running {
    FetchRequest request;
    QByteArray body;
    // Caps the whole fetch; the idle limit is set on the request itself.
    QTimer total;
};

FeedFetcher::FeedFetcher(FetchLimits limits, FeedProxyFn proxy, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setProxyFactory(new ProxyFactory(std::move(proxy)));
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_manager->setAutoDeleteReplies(false);
}

FeedFetcher::~FeedFetcher()
{
    const auto replies = m_running.keys();
    for (QNetworkReply *reply : replies) {
        // The Running entry is removed before abort, so the finished signal that abort may emit
        // finds nothing and does not report a result.
        delete m_running.take(reply);
        reply->abort();
        delete reply;
    }
}

void FeedFetcher::fetch(const FetchRequest &request)
{
    // Requests are matched by URL, so a second fetch of a queued or running feed is dropped, even
    // with other conditional headers.
    for (const FetchRequest &q : std::as_const(m_queue))
        if (q.url == request.url)
            return;
    for (const Running *r : std::as_const(m_running))
        if (r->request.url == request.url)
            return;
    m_queue += request;
    startNext();
}

void FeedFetcher::cancel(const QString &url)
{
    m_queue.removeIf([&](const FetchRequest &q) { return q.url == url; });
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it.value()->request.url != url)
            continue;
        QNetworkReply *reply = it.key();
        delete it.value();
        m_running.erase(it);
        // Disconnecting keeps the signals that abort emits away from the handlers, so no fetched
        // signal is sent for a cancelled feed.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        break;
    }
    // The freed slot is given to the next queued request.
    startNext();
}

void FeedFetcher::startNext()
{
    // Starts requests until the queue is empty or maxParallel are running.
    while (!m_queue.isEmpty() && m_running.size() < m_limits.maxParallel) {
        const FetchRequest request = m_queue.takeFirst();
        QNetworkRequest req { QUrl(request.url) };
        req.setMaximumRedirectsAllowed(m_limits.maxRedirects);
        req.setTransferTimeout(m_limits.idleTimeoutMs);
        req.setHeader(QNetworkRequest::UserAgentHeader,
            QStringLiteral("Trawlix/%1 (feed reader)").arg(platform::programVersion()));
        req.setRawHeader("Accept",
            "application/rss+xml, application/atom+xml, application/rdf+xml, application/xml;q=0.9, "
            "text/xml;q=0.9, */*;q=0.1");
        if (!request.etag.isEmpty())
            req.setRawHeader("If-None-Match", request.etag);
        if (!request.lastModified.isEmpty())
            req.setRawHeader("If-Modified-Since", request.lastModified);
        QNetworkReply *reply = m_manager->get(req);
        auto *run = new Running;
        run->request = request;
        m_running.insert(reply, run);
        // m_peak only ever rises; peakRunning reports it.
        m_peak = qMax(m_peak, int(m_running.size()));

        run->total.setSingleShot(true);
        // The reply is the lambda's context, so the connection ends when the reply is deleted; the
        // timer itself is deleted with its Running entry in finish.
        connect(&run->total, &QTimer::timeout, reply, [this, reply]() {
            FetchResult r;
            r.error = QStringLiteral("no complete answer within %1 s").arg(m_limits.totalTimeoutMs / 1000);
            finish(reply, r);
        });
        run->total.start(m_limits.totalTimeoutMs);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() {
            // An announced length over the cap fails the fetch before any body is read; a missing
            // header reads as 0 and lets the body checks decide.
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > m_limits.maxBytes) {
                FetchResult r;
                r.error
                    = QStringLiteral("the feed is larger than %1 MB").arg(m_limits.maxBytes / (1024 * 1024));
                finish(reply, r);
            }
        });
        connect(reply, &QIODevice::readyRead, this, [this, reply]() {
            Running *run = m_running.value(reply);
            if (!run)
                return;
            // At most maxBytes + 1 bytes are ever held, which is just enough to tell an oversized
            // feed from one exactly at the cap. With a 10 MB cap, a body reaching 10 MB plus one
            // byte fails.
            run->body += reply->read(m_limits.maxBytes + 1 - run->body.size());
            if (run->body.size() > m_limits.maxBytes) {
                FetchResult r;
                r.error
                    = QStringLiteral("the feed is larger than %1 MB").arg(m_limits.maxBytes / (1024 * 1024));
                finish(reply, r);
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply]() {
            Running *run = m_running.value(reply);
            if (!run)
                return;
            FetchResult r;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // 304 answers a conditional request: the stored copy is still current and no body is
            // passed on.
            if (reply->error() == QNetworkReply::NoError && status == 304) {
                r.outcome = FetchResult::Outcome::NotModified;
            } else if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
                run->body += reply->read(m_limits.maxBytes + 1 - run->body.size());
                if (run->body.size() > m_limits.maxBytes) {
                    r.error = QStringLiteral("the feed is larger than %1 MB")
                                  .arg(m_limits.maxBytes / (1024 * 1024));
                } else {
                    r.outcome = FetchResult::Outcome::Fresh;
                    r.body = run->body;
                    r.etag = reply->rawHeader("ETag").left(1000);
                    r.lastModified = reply->rawHeader("Last-Modified").left(200);
                }
            } else {
                if (status == 429 || status == 503)
                    r.retryAfterSeconds
                        = qBound(0, reply->rawHeader("Retry-After").trimmed().toInt(), 7 * 24 * 3600);
                // A status of 0 means no HTTP answer arrived, so the network error text is given
                // instead.
                r.error = status > 0 ? QStringLiteral("the server answered %1 %2")
                                           .arg(status)
                                           .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                                    .toString()
                                                    .left(100))
                                     : reply->errorString().left(300);
            }
            finish(reply, r);
        });
    }
}

void FeedFetcher::finish(QNetworkReply *reply, FetchResult result)
{
    // Each reply is reported once: a second call, for example a time-out followed by finished,
    // finds no entry and returns.
    Running *run = m_running.take(reply);
    if (!run)
        return;
    result.url = run->request.url;
    delete run;
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    // Deletion is deferred because finish runs inside the reply's own signal handlers.
    reply->deleteLater();
    if (result.outcome == FetchResult::Outcome::Failed)
        qCInfo(lcServer).noquote() << "feed" << result.url << "failed:" << result.error;
    emit fetched(result);
    // Starting the next request after the signal fills the slot this reply held.
    startNext();
}

} // namespace server
