// The user's feeds, address books and the FAQs of installed packages as live sources: found
// where they are kept, one line each on the Sources page, read on the sources' worker thread.
#pragma once

#include "server/addressbooks.h"
#include "server/feedsources.h"
#include "server/livesource.h"

#include <QHash>
#include <QMutex>
#include <memory>

namespace server {

// Keys of the source settings file that the Sources page writes.
inline constexpr char kAddedFeedsKey[] = "feeds"; // feed addresses added one by one
inline constexpr char kAddedFeedListsKey[] = "feedLists"; // OPML files added
inline constexpr char kAddedBookFoldersKey[] = "addressBookFolders"; // vCard folders added

QStringList settingsList(const SourceSettings &settings, const char *key);

// One list of feeds as the Sources page shows it.
struct UserFeedList {
    QString id; // "feeds:newsboat", "feeds:liferea", "feeds:opml:<path>", "feeds:added"
    QString label; // "newsboat", "Liferea", "OPML file news.opml", "Feeds you added"
    QStringList urls;
    QString error; // the list file could not be read
};

struct UserPlaces {
    QString home;
    QString configHome;
    QString dataHome;
    static UserPlaces fromEnvironment();
};

// The readers' lists found, the OPML files and single addresses the settings add.
QList<UserFeedList> userFeedLists(const UserPlaces &places, const SourceSettings &settings);
// The feeds of the lists that are switched on, each once.
QList<FeedSubscription> feedSubscriptions(const QList<UserFeedList> &lists, const SourceSettings &settings);

// What the feeds hold now, handed over from the thread that fetches them to the one that stores
// them in the index.
class FeedShelf final
{
public:
    // Stores one feed's documents (by its source name); empty ones take the feed off the shelf.
    void put(const QString &source, const QList<Document> &docs);
    void setStatus(const QList<FeedStatus> &status);
    QList<Document> documents(const QStringList &urls) const;
    QByteArray fingerprint(const QStringList &urls) const;
    QList<FeedStatus> status(const QStringList &urls) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QList<Document>> m_docs; // by feed address
    QHash<QString, QByteArray> m_versions;
    QHash<QString, FeedStatus> m_status;
};

class FeedListFinder final : public SourceFinder
{
public:
    FeedListFinder(UserPlaces places, std::shared_ptr<FeedShelf> shelf)
        : m_places(std::move(places))
        , m_shelf(std::move(shelf))
    { }
    LiveSourceList find(const SourceSettings &settings) override;

private:
    UserPlaces m_places;
    std::shared_ptr<FeedShelf> m_shelf;
};

class AddressBookFinder final : public SourceFinder
{
public:
    explicit AddressBookFinder(UserPlaces places)
        : m_places(std::move(places))
    { }
    LiveSourceList find(const SourceSettings &settings) override;

private:
    UserPlaces m_places;
};

class FaqFinder final : public SourceFinder
{
public:
    explicit FaqFinder(QString docRoot = QStringLiteral("/usr/share/doc"))
        : m_docRoot(std::move(docRoot))
    { }
    LiveSourceList find(const SourceSettings &settings) override;

private:
    QString m_docRoot;
};

} // namespace server
