// The feeds the user follows, kept in the index: when each is due, what it held, why it fails.
#pragma once

#include "server/feedfetcher.h"
#include "server/feedparser.h"
#include "server/searchindex.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <functional>

namespace server {

// Replaces one source's documents in the index (no documents: the source leaves it).
using DocumentSink
    = std::function<void(const QString &source, const QString &kind, const QList<Document> &docs)>;

struct FeedSubscription {
    QString url;
    QString group; // the list it comes from: "newsboat", "Liferea", "Added"
};

struct FeedTiming {
    qint64 intervalMs = 3600 * 1000; // how often a feed is asked
    qint64 retentionMs = 30LL * 24 * 3600 * 1000; // an item gone from its feed stays this long
    qint64 maxBackOffMs = 24LL * 3600 * 1000;
    int tickMs = 30 * 1000; // how often due feeds are looked for
};

struct FeedStatus {
    QString url;
    QString group;
    QString title;
    int items = 0;
    QString error; // the last attempt's failure; empty when it worked
    QDateTime lastSuccess;
};

// The index source name of one feed.
QString feedSourceName(const QString &url);
inline constexpr char kFeedKind[] = "feed";

class FeedSources final : public QObject
{
    Q_OBJECT
public:
    // stateDir keeps each feed's validators and items between runs.
    FeedSources(const QString &stateDir, DocumentSink sink, FeedFetcher *fetcher, FeedTiming timing = {},
        QObject *parent = nullptr);
    ~FeedSources() override;

    // The feeds to follow now. New ones are asked at once (or when their back-off ends); removed
    // ones leave the index and forget their state.
    void setFeeds(const QList<FeedSubscription> &feeds);
    // Every feed is asked now, back-off or not.
    void refreshNow();

    QList<FeedStatus> status() const;
    // Feeds asked and not yet answered and stored.
    int pending() const { return int(m_pending.size()); }
    int feedCount() const { return int(m_feeds.size()); }

signals:
    // One feed was answered and its documents handed to the sink (or it failed).
    void feedDone(const QString &url);
    // Nothing is pending any more.
    void idle();

private:
    struct Feed;
    void tick();
    void ask(Feed &feed);
    void onFetched(const FetchResult &result);
    void store(Feed &feed, const FeedParse &parse);
    void publish(const Feed &feed);
    void fail(Feed &feed, const QString &error, int retryAfterSeconds);
    void save(const Feed &feed) const;
    void load(Feed &feed) const;
    QString statePath(const QString &url) const;
    void settle(const QString &url);

    QString m_stateDir;
    DocumentSink m_sink;
    FeedFetcher *m_fetcher;
    FeedTiming m_timing;
    QHash<QString, Feed *> m_feeds;
    QSet<QString> m_pending;
    QTimer m_tick;
    QThreadPool m_readers;
};

} // namespace server
