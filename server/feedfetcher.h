// Fetching feeds over HTTP: conditional requests, a size cap, time-outs, and a few at a time.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace server {

struct FetchLimits {
    int maxParallel = 8;
    qint64 maxBytes = 10 * 1024 * 1024;
    int idleTimeoutMs = 30000; // nothing arrived for this long
    int totalTimeoutMs = 120000; // a feed that trickles on for ever
    int maxRedirects = 5;
};

struct FetchRequest {
    QString url;
    QByteArray etag; // from the last answer, for If-None-Match
    QByteArray lastModified; // from the last answer, for If-Modified-Since
};

struct FetchResult {
    enum class Outcome { Fresh, NotModified, Failed };
    QString url; // as requested
    Outcome outcome = Outcome::Failed;
    QByteArray body;
    QByteArray etag;
    QByteArray lastModified;
    QString error;
    int retryAfterSeconds = 0; // what a 429 or 503 answer asked for
};

// The proxy for one address; loopback addresses are always reached directly.
using FeedProxyFn = std::function<QNetworkProxy(const QUrl &)>;

// The gadget's proxy settings ("Internet" / "ProxyEnable", "ProxyServer") as read now.
QNetworkProxy gadgetProxyFor(const QUrl &url);

class FeedFetcher final : public QObject
{
    Q_OBJECT
public:
    explicit FeedFetcher(
        FetchLimits limits = {}, FeedProxyFn proxy = gadgetProxyFor, QObject *parent = nullptr);
    ~FeedFetcher() override;

    // Queued; a feed already queued or running is not asked twice.
    void fetch(const FetchRequest &request);
    // Drops a queued or running fetch without a fetched signal.
    void cancel(const QString &url);

    int running() const { return int(m_running.size()); }
    int queued() const { return int(m_queue.size()); }
    // The most fetches that ran at once since this fetcher was made.
    int peakRunning() const { return m_peak; }
    const FetchLimits &limits() const { return m_limits; }

signals:
    void fetched(const server::FetchResult &result);

private:
    struct Running;
    void startNext();
    void finish(QNetworkReply *reply, FetchResult result);

    FetchLimits m_limits;
    QNetworkAccessManager *m_manager;
    QList<FetchRequest> m_queue;
    QHash<QNetworkReply *, Running *> m_running;
    int m_peak = 0;
};

} // namespace server
