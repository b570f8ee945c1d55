// Keeps the user's feeds fetched while the server runs: follows the feed lists and the source
// settings, fetches each feed on its schedule, and has the live sources store what came in.
#pragma once

#include "server/feedfetcher.h"
#include "server/feedsources.h"
#include "server/usersourcefinders.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace server {

class LiveSources;

class FeedKeeper final : public QObject
{
    Q_OBJECT
public:
    // Adds the feed, address book and FAQ finders to live; stateDir keeps each feed's state.
    FeedKeeper(LiveSources *live, UserPlaces places, const QString &stateDir, FetchLimits limits = {},
        FeedTiming timing = {}, QObject *parent = nullptr);
    ~FeedKeeper() override;

    FeedSources *feeds() const { return m_feeds; }
    FeedFetcher *fetcher() const { return m_fetcher; }

private:
    void follow();

    LiveSources *m_live;
    UserPlaces m_places;
    std::shared_ptr<FeedShelf> m_shelf;
    FeedFetcher *m_fetcher;
    FeedSources *m_feeds;
    QTimer m_storeSoon;
    QString m_refreshSeen;
    bool m_settingsSeen = false;
};

} // namespace server
