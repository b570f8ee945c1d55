// Keeps the user's feeds fetched while the server runs.
#include "server/feedkeeper.h"

#include "server/livesources.h"

namespace server {

namespace {

// Feeds answered close together are stored together: a refresh of many feeds does not rewrite
// a list for every one of them.
constexpr int kStoreAfterMs = 3000;

} // namespace

FeedKeeper::FeedKeeper(LiveSources *live, UserPlaces places, const QString &stateDir, FetchLimits limits,
    FeedTiming timing, QObject *parent)
    : QObject(parent)
    , m_live(live)
    , m_places(std::move(places))
    , m_shelf(std::make_shared<FeedShelf>())
    , m_fetcher(new FeedFetcher(limits, gadgetProxyFor, this))
{
    m_feeds = new FeedSources(
        stateDir,
        [shelf = m_shelf](const QString &source, const QString &, const QList<Document> &docs) {
            shelf->put(source, docs);
        },
        m_fetcher, timing, this);
    live->addFinder(std::make_unique<FeedListFinder>(m_places, m_shelf));
    live->addFinder(std::make_unique<AddressBookFinder>(m_places));
    live->addFinder(std::make_unique<FaqFinder>());

    m_storeSoon.setSingleShot(true);
    m_storeSoon.setInterval(kStoreAfterMs);
    connect(&m_storeSoon, &QTimer::timeout, m_live, [this] { m_live->refreshNow(); });
    connect(m_feeds, &FeedSources::feedDone, this, [this] {
        m_shelf->setStatus(m_feeds->status());
        if (!m_storeSoon.isActive())
            m_storeSoon.start();
    });
    connect(m_feeds, &FeedSources::idle, this, [this] {
        m_storeSoon.stop();
        m_live->refreshNow();
    });
    connect(m_live, &LiveSources::settingsChanged, this, [this](const SourceSettings &settings) {
        follow();
        // "Refresh now" asks every feed too, not only the files.
        if (m_settingsSeen && settings.refreshRequested != m_refreshSeen)
            m_feeds->refreshNow();
        m_settingsSeen = true;
        m_refreshSeen = settings.refreshRequested;
    });
    // A reader's list edited by its program is seen at the next look.
    connect(m_live, &LiveSources::refreshed, this, &FeedKeeper::follow);
}

FeedKeeper::~FeedKeeper() = default;

void FeedKeeper::follow()
{
    const SourceSettings &settings = m_live->settings();
    m_feeds->setFeeds(feedSubscriptions(userFeedLists(m_places, settings), settings));
    m_shelf->setStatus(m_feeds->status());
}

} // namespace server
