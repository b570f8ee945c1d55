// Answers one search query with a results page: from the local index or the upstream engine.
#pragma once

#include "server/resultspage.h"
#include "server/searchindex.h"
#include "server/searchquery.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace server {

class UpstreamClient;

struct ServiceOptions
{
    QString dbPath;
    int threads = 8;           // query threads (one per client at once); 0: on the event loop
    QUrl upstream;             // empty: every type from the local index
    int upstreamTimeoutMs = 8000;
    int maxResults = 50;
};

// The header that restates the search, its type first, so a saved page restores its form.
QList<QPair<HeaderTagName, QString>> searchPageHeader(const SearchQuery &query);

// The page for a decoded query and what the index or engine found. selfBase is this server's
// "http://host:port/wp-bin"; adName picks the advertisement.
PageContent buildResultsPage(const DecodedQuery &decoded, const SearchOutcome &outcome,
    const QString &selfBase, const QByteArray &adName, const QString &engineName, const QString &engineUrl);

class SearchService final : public QObject
{
    Q_OBJECT
public:
    explicit SearchService(const ServiceOptions &options, QObject *parent = nullptr);
    ~SearchService() override;

    // Opens the index (creating an empty one when the file does not exist yet).
    bool open(QString *error);

    // Calls done with the page on this object's thread, unless context has been destroyed.
    void search(const QByteArray &rawQuery, const QString &selfBase, QObject *context,
                std::function<void(QByteArray)> done);

    // The engine that answers the types it takes from now on; an empty URL: none. Searches
    // already sent to the old one finish there.
    void setUpstream(const QUrl &upstream);
    QUrl upstream() const;

    // What a search of the type that finds nothing says instead of "Nothing matches", because
    // that kind of search has no source at all; an empty message: it has one.
    void setNoSourceMessage(const QByteArray &type, const QString &message);

    // The folder of the saved pages, whose files results may link to.
    void setSavedPagesFolder(const QString &folder) { m_savedPagesFolder = folder; }

private:
    class Pool;
    QByteArray nextAdName();
    // The index's answer, on this object's thread.
    void searchLocal(const SearchQuery &query, QObject *context, std::function<void(SearchOutcome)> done);
    void runLocal(const DecodedQuery &decoded, const QString &selfBase, const QByteArray &ad, QObject *context,
                  std::function<void(QByteArray)> done);
    void runUpstream(const DecodedQuery &decoded, const QString &selfBase, const QByteArray &ad, QObject *context,
                     std::function<void(QByteArray)> done);
    PageContent page(const DecodedQuery &decoded, SearchOutcome outcome, const QString &selfBase,
        const QByteArray &ad, const QString &engineName, const QString &engineUrl) const;

    ServiceOptions m_options;
    std::unique_ptr<Pool> m_pool;
    QThreadPool m_threads;
    QPointer<UpstreamClient> m_upstream;
    QHash<QByteArray, QString> m_noSource;
    QString m_savedPagesFolder;
    quint64 m_adTurn = 0;
};

} // namespace server
