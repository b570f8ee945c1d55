// The feeds the user follows, kept in the index.
#include "server/feedsources.h"

#include "platform/savefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

// A kept item with the last time a fetch still listed it; that time decides when the item is
// forgotten.
struct StoredItem {
    FeedItem item;
    QDateTime lastSeen;
};

// A state file larger than this is not read, and the feed starts with no stored state.
constexpr qint64 kMaxStateBytes = 64 * 1024 * 1024;

} // namespace

// Everything known about one followed feed. m_feeds holds it by raw pointer, and it is deleted on
// removal or in the destructor.
struct FeedSources::Feed {
    FeedSubscription sub;
    QByteArray etag;
    QByteArray lastModified;
    int failures = 0;
    QString lastError;
    QDateTime lastSuccess;
    QDateTime nextDue;
    QString title;
    QString link;
    QList<StoredItem> items;
    bool asked = false; // in the fetcher or being read
};

// Each feed reaches the sink as its own source, named "feed:" followed by its address.
QString feedSourceName(const QString &url)
{
    return QStringLiteral("feed:") + url;
}

FeedSources::FeedSources(
    const QString &stateDir, DocumentSink sink, FeedFetcher *fetcher, FeedTiming timing, QObject *parent)
    : QObject(parent)
    , m_stateDir(stateDir)
    , m_sink(std::move(sink))
    , m_fetcher(fetcher)
    , m_timing(timing)
{
    connect(m_fetcher, &FeedFetcher::fetched, this, &FeedSources::onFetched);
    // At most two feeds are parsed at once on the reader pool.
    m_readers.setMaxThreadCount(2);
    connect(&m_tick, &QTimer::timeout, this, &FeedSources::tick);
    m_tick.start(m_timing.tickMs);
}

FeedSources::~FeedSources()
{
    // A reader still running posts to this object: it must end first.
    m_readers.waitForDone();
    qDeleteAll(m_feeds);
}

// The file name is the hex SHA-1 of the address, 40 characters whatever the URL holds. load checks
// the url field stored inside, since the name alone does not prove which feed a file belongs to.
QString FeedSources::statePath(const QString &url) const
{
    return m_stateDir + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QStringLiteral(".json");
}

// A URL listed twice is taken once, with the first entry's group. Known feeds keep their state and
// only change group, and new ones load their saved state. Feeds no longer listed are cancelled,
// lose their state file and have their documents replaced by an empty list. They are then settled
// so that feedDone and idle still fire for them.
void FeedSources::setFeeds(const QList<FeedSubscription> &feeds)
{
    QSet<QString> wanted;
    for (const FeedSubscription &sub : feeds) {
        if (wanted.contains(sub.url))
            continue;
        wanted.insert(sub.url);
        if (Feed *known = m_feeds.value(sub.url)) {
            known->sub.group = sub.group;
            continue;
        }
        auto *feed = new Feed;
        feed->sub = sub;
        load(*feed);
        m_feeds.insert(sub.url, feed);
        // What an earlier run kept answers until the feed is asked again.
        if (!feed->items.isEmpty())
            publish(*feed);
    }
    // The keys are copied first because the loop takes entries out of m_feeds.
    const QStringList known = m_feeds.keys();
    for (const QString &url : known) {
        if (wanted.contains(url))
            continue;
        Feed *feed = m_feeds.take(url);
        m_fetcher->cancel(url);
        QFile::remove(statePath(url));
        delete feed;
        m_sink(feedSourceName(url), QString::fromLatin1(kFeedKind), {});
        settle(url);
    }
    tick();
}

void FeedSources::refreshNow()
{
    // An invalid nextDue counts as due, so the tick below asks every feed not already asked.
    for (Feed *feed : std::as_const(m_feeds))
        feed->nextDue = QDateTime();
    tick();
}

void FeedSources::tick()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // asked keeps a feed from being fetched again while its fetch or parse is still under way.
    for (Feed *feed : std::as_const(m_feeds))
        if (!feed->asked && (!feed->nextDue.isValid() || feed->nextDue <= now))
            ask(*feed);
}

void FeedSources::ask(Feed &feed)
{
    feed.asked = true;
    // m_pending holds each address asked and not yet settled; idle fires when it empties.
    m_pending.insert(feed.sub.url);
    // Without stored items a 304 would leave the index empty: ask for the whole feed.
    const bool haveItems = !feed.items.isEmpty();
    m_fetcher->fetch(
        { feed.sub.url, haveItems ? feed.etag : QByteArray(), haveItems ? feed.lastModified : QByteArray() });
}

void FeedSources::onFetched(const FetchResult &result)
{
    // A result for a feed removed meanwhile is ignored.
    Feed *feed = m_feeds.value(result.url);
    if (!feed)
        return;
    if (result.outcome == FetchResult::Outcome::Failed) {
        fail(*feed, result.error, result.retryAfterSeconds);
        return;
    }
    if (result.outcome == FetchResult::Outcome::NotModified) {
        // Storing the same items again stamps them as seen now, resets failures and schedules the
        // next fetch as a full read would.
        FeedParse unchanged; // the stored items stay, seen again
        unchanged.title = feed->title;
        unchanged.link = feed->link;
        for (const StoredItem &s : std::as_const(feed->items))
            unchanged.items += s.item;
        store(*feed, unchanged);
        return;
    }
    // The validators are taken as soon as the body arrives, before it is parsed.
    feed->etag = result.etag;
    feed->lastModified = result.lastModified;
    // A large feed takes a while to read: not on the loop that answers searches.
    const QString url = result.url;
    m_readers.start([this, url, body = result.body]() {
        FeedParse parse = parseFeedDocument(body);
        // The parse is posted back to this object's thread. The feed is looked up again by address
        // there, because setFeeds may have removed it in the meantime.
        QMetaObject::invokeMethod(
            this,
            [this, url, parse = std::move(parse)]() {
                Feed *feed = m_feeds.value(url);
                if (!feed)
                    return;
                if (!parse.error.isEmpty()) {
                    fail(*feed, parse.error, 0);
                    return;
                }
                if (parse.dropped > 0)
                    qCInfo(lcServer).noquote() << "feed" << url << ":" << parse.dropped << "items left out";
                store(*feed, parse);
            },
            Qt::QueuedConnection);
    });
}

// Builds the new item list from the fetched items, each id once and stamped seen now. Old items
// the feed no longer lists are added after them if seen within retentionMs, up to 4 *
// kMaxFeedItems in all. Title and link change only when the parse gave new ones; then the feed is
// published, saved and settled.
void FeedSources::store(Feed &feed, const FeedParse &parse)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<StoredItem> items;
    QSet<QString> ids;
    for (const FeedItem &item : parse.items) {
        if (ids.contains(item.id))
            continue;
        ids.insert(item.id);
        items += StoredItem { item, now };
    }
    // Items the feed no longer lists stay for the retention time after they were last seen.
    const QDateTime keepSince = now.addMSecs(-m_timing.retentionMs);
    for (const StoredItem &old : std::as_const(feed.items)) {
        // Example: with a retention of seven days, an old item last seen eight days ago is dropped
        // here.
        if (ids.contains(old.item.id) || old.lastSeen < keepSince || items.size() >= 4 * kMaxFeedItems)
            continue;
        ids.insert(old.item.id);
        items += old;
    }
    feed.items = items;
    feed.title = parse.title.isEmpty() ? feed.title : parse.title;
    feed.link = parse.link.isEmpty() ? feed.link : parse.link;
    feed.failures = 0;
    feed.lastError.clear();
    feed.lastSuccess = now;
    feed.nextDue = now.addMSecs(m_timing.intervalMs);
    feed.asked = false;
    publish(feed);
    save(feed);
    settle(feed.sub.url);
}

void FeedSources::publish(const Feed &feed)
{
    QList<FeedItem> current;
    current.reserve(feed.items.size());
    for (const StoredItem &s : feed.items)
        current += s.item;
    // The sink gets the whole current list each time, replacing what this source held before.
    m_sink(feedSourceName(feed.sub.url), QString::fromLatin1(kFeedKind), feedDocuments(feed.link, current));
}

void FeedSources::fail(Feed &feed, const QString &error, int retryAfterSeconds)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ++feed.failures;
    feed.lastError = error;
    // Twice as long after each failure in a row, up to a day; a server's own wish counts more.
    qint64 wait = m_timing.intervalMs << qMin(feed.failures - 1, 5);
    wait = qMin(wait, m_timing.maxBackOffMs);
    wait = qMax(wait, qint64(retryAfterSeconds) * 1000);
    feed.nextDue = now.addMSecs(wait);
    feed.asked = false;
    qCWarning(lcServer).noquote() << "feed" << feed.sub.url << ":" << error;
    save(feed);
    settle(feed.sub.url);
}

// Only a pending address emits feedDone, so a second settle for the same address does nothing.
void FeedSources::settle(const QString &url)
{
    if (!m_pending.remove(url))
        return;
    emit feedDone(url);
    if (m_pending.isEmpty())
        emit idle();
}

QList<FeedStatus> FeedSources::status() const
{
    QList<FeedStatus> out;
    for (const Feed *feed : std::as_const(m_feeds))
        out += FeedStatus { feed->sub.url, feed->sub.group, feed->title, int(feed->items.size()),
            feed->lastError, feed->lastSuccess };
    // Sorted by address so the order does not depend on the hash's.
    std::sort(out.begin(), out.end(), [](const FeedStatus &a, const FeedStatus &b) { return a.url < b.url; });
    return out;
}

// Dates are written as ISO strings. An invalid date becomes an empty string, which load reads back
// as invalid.
void FeedSources::save(const Feed &feed) const
{
    QJsonArray items;
    for (const StoredItem &s : feed.items)
        items.append(
            QJsonObject { { QStringLiteral("id"), s.item.id }, { QStringLiteral("title"), s.item.title },
                { QStringLiteral("url"), s.item.url }, { QStringLiteral("summary"), s.item.summary },
                { QStringLiteral("published"), s.item.published.toString(Qt::ISODate) },
                { QStringLiteral("seen"), s.lastSeen.toString(Qt::ISODate) } });
    const QJsonObject o { { QStringLiteral("url"), feed.sub.url },
        { QStringLiteral("etag"), QString::fromLatin1(feed.etag) },
        { QStringLiteral("lastModified"), QString::fromLatin1(feed.lastModified) },
        { QStringLiteral("failures"), feed.failures }, { QStringLiteral("error"), feed.lastError },
        { QStringLiteral("lastSuccess"), feed.lastSuccess.toString(Qt::ISODate) },
        { QStringLiteral("nextDue"), feed.nextDue.toString(Qt::ISODate) },
        { QStringLiteral("title"), feed.title }, { QStringLiteral("link"), feed.link },
        { QStringLiteral("items"), items } };
    // The folder is made on every save, since it may not exist yet.
    QDir().mkpath(m_stateDir);
    QString why;
    if (!platform::saveWholeFile(
            statePath(feed.sub.url), QJsonDocument(o).toJson(QJsonDocument::Compact), &why))
        qCWarning(lcServer).noquote() << "cannot keep the state of feed" << feed.sub.url << ":" << why;
}

void FeedSources::load(Feed &feed) const
{
    QFile f(statePath(feed.sub.url));
    // A missing, unreadable or oversized file leaves the feed as new.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxStateBytes)
        return;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    // A file holding another address, or one that is not a JSON object, is ignored.
    if (o.value(QStringLiteral("url")).toString() != feed.sub.url)
        return;
    feed.etag = o.value(QStringLiteral("etag")).toString().toLatin1();
    feed.lastModified = o.value(QStringLiteral("lastModified")).toString().toLatin1();
    // Missing fields read as zero, empty or invalid; an invalid nextDue makes the feed due at the
    // next tick.
    feed.failures = o.value(QStringLiteral("failures")).toInt();
    feed.lastError = o.value(QStringLiteral("error")).toString();
    feed.lastSuccess = QDateTime::fromString(o.value(QStringLiteral("lastSuccess")).toString(), Qt::ISODate);
    feed.nextDue = QDateTime::fromString(o.value(QStringLiteral("nextDue")).toString(), Qt::ISODate);
    feed.title = o.value(QStringLiteral("title")).toString();
    feed.link = o.value(QStringLiteral("link")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("items")).toArray()) {
        const QJsonObject i = v.toObject();
        StoredItem s;
        s.item.id = i.value(QStringLiteral("id")).toString();
        s.item.title = i.value(QStringLiteral("title")).toString();
        s.item.url = i.value(QStringLiteral("url")).toString();
        s.item.summary = i.value(QStringLiteral("summary")).toString();
        s.item.published
            = QDateTime::fromString(i.value(QStringLiteral("published")).toString(), Qt::ISODate);
        s.lastSeen = QDateTime::fromString(i.value(QStringLiteral("seen")).toString(), Qt::ISODate);
        feed.items += s;
    }
}

} // namespace server
