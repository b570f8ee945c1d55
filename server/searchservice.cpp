// Query → page: decoding, the local index on worker threads or the upstream engine, the page.
#include "server/searchservice.h"

#include "server/houseads.h"
#include "server/upstream.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QSet>
#include <QTimer>
#include <QWaitCondition>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

// Engine label for pages answered from the index alone; runUpstream also uses it when the upstream
// client has been removed while a web search of the user's own pages was running.
const QString kLocalEngine = QStringLiteral("Trawlix local index");

// An index failure is logged in full and shown in general words.
SearchOutcome shownFailure(SearchOutcome outcome)
{
    // The detailed error goes only to the log under the server's category; the page gets the fixed
    // sentence below.
    if (!outcome.ok) {
        qCWarning(lcServer) << "index query failed:" << outcome.error;
        outcome.error = QStringLiteral("The index could not be searched.");
    }
    return outcome;
}

} // namespace

// A fixed set of read-only database connections shared by the query threads.
class SearchService::Pool
{
public:
    // Owns every connection for the pool's lifetime; free holds raw pointers into it for those not
    // in use, and both are filled together in SearchService::open.
    std::vector<std::unique_ptr<SearchIndex>> all;
    std::vector<SearchIndex *> free;
    QMutex mutex;
    QWaitCondition available;
    // Each index is given this counter's address through setYielding in open; acquireIfIdle reads
    // it to tell whether any query is running.
    std::atomic<int> busy{0}; // connections in use

    // Blocks a worker thread until release returns a connection; the while loop re-checks after
    // every wake, since another waiter may have taken the freed one first.
    SearchIndex *acquire()
    {
        QMutexLocker lock(&mutex);
        while (free.empty())
            available.wait(&mutex);
        SearchIndex *i = free.back();
        free.pop_back();
        ++busy;
        return i;
    }
    // A connection when one is free and no query is running, else null.
    SearchIndex *acquireIfIdle()
    {
        QMutexLocker lock(&mutex);
        // A free connection is not enough: with 4 connections and 1 in use this still returns
        // null, so an inline search never competes with a running query.
        if (free.empty() || busy.load() > 0)
            return nullptr;
        SearchIndex *i = free.back();
        free.pop_back();
        ++busy;
        return i;
    }
    void release(SearchIndex *i)
    {
        QMutexLocker lock(&mutex);
        // Each release returns exactly one connection, so waking one waiter in acquire is enough.
        --busy;
        free.push_back(i);
        available.wakeOne();
    }
};

// Echoes the request on the results page. People searches carry the operand only when postal, then
// city and state instead of org; other types carry the words, any operand as sent, and a platform
// only for software.
QList<QPair<HeaderTagName, QString>> searchPageHeader(const SearchQuery &q)
{
    QList<QPair<HeaderTagName, QString>> h;
    h += { HeaderTagName::SearchType, QString::fromLatin1(pageTypeLetter(q.type)) };
    if (q.type == protocol::typeletter::People) {
        if (q.postal())
            h += { HeaderTagName::SearchOperand, QString::fromLatin1(protocol::operand::Postal) };
        h += { HeaderTagName::SearchLName, q.lastName };
        h += { HeaderTagName::SearchFName, q.firstName };
        if (q.postal()) {
            h += { HeaderTagName::SearchCity, q.city };
            h += { HeaderTagName::SearchState, q.state };
        } else {
            h += { HeaderTagName::SearchOrg, q.org };
        }
        return h;
    }
    h += { HeaderTagName::SearchText, q.words };
    if (!q.operand.isEmpty())
        h += { HeaderTagName::SearchOperand, QString::fromLatin1(q.operand) };
    if (q.type == protocol::typeletter::Software && !q.platform.isEmpty())
        h += { HeaderTagName::SearchPlatform, q.platform };
    return h;
}

// Checks run in order: the header is added for any known type, even on errors; a decode error wins
// over the outcome; a failed outcome becomes Unreachable or Error; only a good outcome gets the
// ad, the engine and the results.
PageContent buildResultsPage(const DecodedQuery &decoded, const SearchOutcome &outcome,
    const QString &selfBase, const QByteArray &adName, const QString &engineName, const QString &engineUrl)
{
    PageContent page;
    if (knownSearchType(decoded.query.type))
        page.header = searchPageHeader(decoded.query);
    if (!decoded.error.isEmpty()) {
        page.status = PageStatus::Error;
        page.message = decoded.error;
        return page;
    }
    if (!outcome.ok) {
        page.status = outcome.unreachable ? PageStatus::Unreachable : PageStatus::Error;
        page.message = outcome.error;
        return page;
    }
    if (!adName.isEmpty()) {
        page.adImageUrl = selfBase + QStringLiteral("/ads/") + QString::fromLatin1(adName);
        page.adLinkUrl = selfBase + QLatin1Char('/');
    }
    page.engineName = engineName;
    page.engineUrl = engineUrl;
    page.results = outcome.results;
    // Pages of this server's own (a FAQ) are stored without its address, which the client knows.
    const QString selfRoot = selfBase.endsWith(QLatin1String("/wp-bin")) ? selfBase.chopped(7) : selfBase;
    for (ResultRecord &r : page.results)
        if (r.url.startsWith(QLatin1String("/wp-bin/")))
            r.url = selfRoot + r.url;
    page.status = outcome.results.isEmpty() ? PageStatus::Nothing : PageStatus::Results;
    return page;
}

SearchService::SearchService(const ServiceOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // At least one thread even when options.threads is 0 or less, although searchLocal then runs
    // queries on the calling thread; the expiry of -1 keeps idle threads alive.
    m_threads.setMaxThreadCount(qMax(1, options.threads));
    m_threads.setExpiryTimeout(-1);
    setUpstream(options.upstream);
}

SearchService::~SearchService()
{
    // Blocks until every queued and running query has finished.
    m_threads.waitForDone();
}

bool SearchService::open(QString *error)
{
    // The writer connection creates the schema when the file is new; queries use read-only ones.
    {
        // The writer closes at the end of this block; on any failure below, the partly built pool
        // is discarded and m_pool keeps its previous value.
        auto writer = SearchIndex::open(m_options.dbPath, SearchIndex::Mode::ReadWrite, error);
        if (!writer)
            return false;
    }
    auto pool = std::make_unique<Pool>();
    // One read-only connection per thread, at least one.
    const int connections = qMax(1, m_options.threads);
    for (int i = 0; i < connections; ++i) {
        auto index = SearchIndex::open(m_options.dbPath, SearchIndex::Mode::ReadOnly, error);
        if (!index)
            return false;
        index->setYielding(&pool->busy);
        pool->free.push_back(index.get());
        pool->all.push_back(std::move(index));
    }
    m_pool = std::move(pool);
    return true;
}

QByteArray SearchService::nextAdName()
{
    const QList<AdArt> &ads = houseAds();
    if (ads.isEmpty())
        return {};
    // Round robin: with 3 ads the turns 0, 1, 2, 3 give ads 0, 1, 2, 0; the 64-bit counter is
    // taken modulo the count.
    return ads.at(int(m_adTurn++ % quint64(ads.size()))).name;
}

void SearchService::setUpstream(const QUrl &upstream)
{
    // The same base keeps the existing client and its searches.
    if (m_upstream && m_upstream->base() == upstream)
        return;
    if (m_upstream) {
        // Its searches still running end by its own time-out, then it goes.
        UpstreamClient *old = m_upstream;
        // The old client lives one second past the upstream time-out so its pending callbacks can
        // still answer; an invalid or empty URL then leaves no upstream and every search goes
        // local.
        QTimer::singleShot(m_options.upstreamTimeoutMs + 1000, old, &QObject::deleteLater);
        m_upstream = nullptr;
    }
    if (upstream.isValid() && !upstream.isEmpty())
        m_upstream = new UpstreamClient(upstream, m_options.upstreamTimeoutMs, m_options.maxResults, this);
}

QUrl SearchService::upstream() const
{
    return m_upstream ? m_upstream->base() : QUrl();
}

void SearchService::setNoSourceMessage(const QByteArray &type, const QString &message)
{
    // An empty message removes the type's entry, so empty results show as Nothing again.
    if (message.isEmpty())
        m_noSource.remove(type);
    else
        m_noSource.insert(type, message);
}

PageContent SearchService::page(const DecodedQuery &decoded, SearchOutcome outcome, const QString &selfBase,
    const QByteArray &ad, const QString &engineName, const QString &engineUrl) const
{
    // Nothing found where nothing could be: say why, and what to do.
    const QString why = m_noSource.value(decoded.query.type);
    // Only an empty successful outcome is turned into an error; unreachable stays false, so the
    // page status is Error with the configured message.
    if (outcome.ok && outcome.results.isEmpty() && !why.isEmpty()) {
        outcome.ok = false;
        outcome.error = why;
    }
    PageContent built = buildResultsPage(decoded, outcome, selfBase, ad, engineName, engineUrl);
    built.localFolder = m_savedPagesFolder;
    return built;
}

void SearchService::search(const QByteArray &rawQuery, const QString &selfBase, QObject *context,
                           std::function<void(QByteArray)> done)
{
    const DecodedQuery decoded = decodeSearchQuery(rawQuery);
    const QByteArray ad = nextAdName();
    // A query that does not decode is answered at once with an empty outcome; the ad turn has
    // still advanced.
    if (!decoded.error.isEmpty()) {
        done(writeResultsPage(buildResultsPage(decoded, {}, selfBase, ad, {}, {})));
        return;
    }
    // Only when an upstream is set and the type is one it takes; everything else goes to the
    // index.
    if (m_upstream && forwardsToUpstream(decoded.query.type)) {
        runUpstream(decoded, selfBase, ad, context, std::move(done));
        return;
    }
    runLocal(decoded, selfBase, ad, context, std::move(done));
}

void SearchService::runUpstream(const DecodedQuery &decoded, const QString &selfBase, const QByteArray &ad,
                                QObject *context, std::function<void(QByteArray)> done)
{
    // The context may delete itself before the answer is ready; each callback checks the guard and
    // then drops the answer.
    QPointer<QObject> guard(context);
    auto ask = [this, decoded, selfBase, ad, guard, done = std::move(done)](const SearchOutcome &mine) mutable {
        // If setUpstream removed the client meanwhile, the user's own pages are answered as a
        // local page; with the context gone nothing is sent.
        if (!m_upstream || !guard) {
            if (guard)
                done(writeResultsPage(page(decoded, mine, selfBase, ad, kLocalEngine, selfBase + QLatin1Char('/'))));
            return;
        }
        const QString engineUrl = m_upstream->base().toString();
        m_upstream->search(decoded.query, guard,
                           [this, decoded, selfBase, ad, engineUrl, mine, done = std::move(done)](const UpstreamOutcome &up) {
                               SearchOutcome outcome;
                               // The user's own pages first, then the engine's that are not among them.
                               QSet<QString> shown;
                               // Own results come first and their URLs are remembered, so an
                               // upstream result with the same URL is skipped.
                               for (const ResultRecord &r : mine.results) {
                                   outcome.results += r;
                                   shown.insert(r.url);
                               }
                               for (const ResultRecord &r : up.results) {
                                   if (!shown.contains(r.url))
                                       outcome.results += r;
                               }
                               QString engine = up.engines.isEmpty() ? QStringLiteral("SearXNG")
                                                                     : QStringLiteral("SearXNG (") + up.engines + QLatin1Char(')');
                               // A failed upstream with own results still gives a good page; with
                               // none the whole page is Unreachable with the upstream's reason.
                               if (!up.ok && !outcome.results.isEmpty()) {
                                   // What the user has still shows; the label says why nothing else does.
                                   engine = QStringLiteral("Your own pages only. ") + up.reason;
                               } else if (!up.ok) {
                                   outcome.ok = false;
                                   outcome.unreachable = true;
                                   outcome.error = up.reason;
                               }
                               PageContent built
                                   = buildResultsPage(decoded, outcome, selfBase, ad, engine, engineUrl);
                               built.localFolder = m_savedPagesFolder;
                               done(writeResultsPage(built));
                           });
    };
    // Only web searches look at the user's own pages first; other types ask the upstream with an
    // empty outcome.
    if (decoded.query.type != protocol::typeletter::Web) {
        ask(SearchOutcome{});
        return;
    }
    SearchQuery own = decoded.query;
    own.ownOnly = true;
    searchLocal(own, context, [ask = std::move(ask)](SearchOutcome mine) mutable {
        // A failed local search must not block the upstream one, so it counts as no own results.
        if (!mine.ok)
            mine = SearchOutcome{};
        ask(mine);
    });
}

void SearchService::searchLocal(const SearchQuery &query, QObject *context, std::function<void(SearchOutcome)> done)
{
    Pool *pool = m_pool.get();
    // Own pages take about half the slots, at least 5: maxResults 20 gives 10, maxResults 6 gives
    // 5.
    const int limit = query.ownOnly ? qMax(5, m_options.maxResults / 2) : m_options.maxResults;
    auto work = [pool, query, limit]() {
        SearchOutcome outcome;
        // The pool is null when open was never called or failed.
        if (!pool) {
            outcome.ok = false;
            outcome.error = QStringLiteral("The index is not open.");
        } else {
            SearchIndex *index = pool->acquire();
            outcome = shownFailure(index->search(query, limit));
            pool->release(index);
        }
        return outcome;
    };
    // With no threads configured, the query runs synchronously on the caller's thread.
    if (m_options.threads <= 0) {
        done(work());
        return;
    }
    // Handing a query to a thread and the page back costs two thread wake-ups, more than most
    // searches take. While no other query runs, a search that ends within a short budget is
    // answered here; a longer one stops at the budget and goes to the threads like any other.
    if (SearchIndex *index = pool ? pool->acquireIfIdle() : nullptr) {
        // One millisecond in nanoseconds; a search over budget is dropped and rerun in full on a
        // thread.
        constexpr qint64 kInlineBudgetNs = 1000000;
        const SearchOutcome outcome = index->search(query, limit, kInlineBudgetNs);
        pool->release(index);
        if (!outcome.overBudget) {
            done(shownFailure(outcome));
            return;
        }
    }
    QPointer<QObject> guard(context);
    // work runs on a pool thread; the result is queued back to this object's thread, so done and
    // the guard check always run there.
    m_threads.start([this, work, guard, done = std::move(done)]() mutable {
        SearchOutcome outcome = work();
        QMetaObject::invokeMethod(
            this,
            [guard, done = std::move(done), outcome = std::move(outcome)]() {
                if (guard)
                    done(outcome);
            },
            Qt::QueuedConnection);
    });
}

void SearchService::runLocal(const DecodedQuery &decoded, const QString &selfBase, const QByteArray &ad,
                             QObject *context, std::function<void(QByteArray)> done)
{
    // The local index alone: the no-source message may replace empty results, and the engine link
    // points to this server.
    searchLocal(decoded.query, context, [this, decoded, selfBase, ad, done = std::move(done)](const SearchOutcome &outcome) {
        done(writeResultsPage(page(decoded, outcome, selfBase, ad, kLocalEngine, selfBase + QLatin1Char('/'))));
    });
}

} // namespace server
