// Gateway to a SearXNG instance's JSON API for web, news, headline, kids and product searches.
#pragma once

#include "server/resultspage.h"
#include "server/searchquery.h"

#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace server {

struct UpstreamOutcome
{
    bool ok = false;
    QString reason;      // why the engine could not answer
    QString engines;     // engine names of the results, for the engine line
    QList<ResultRecord> results;
};

// Whether the type is forwarded when an upstream is configured.
bool forwardsToUpstream(const QByteArray &type);

// base + "/search?q=…&format=json&categories=…"; the words keep the user's choice of all, any
// or exact phrase in the engine's own query syntax. Kids searches add the strictest safe search,
// product searches look for reviews of the words.
QUrl upstreamSearchUrl(const QUrl &base, const SearchQuery &query);

// The "results" array: title, url, content, engine, publishedDate. Results without a usable
// http(s) link are left out. No results and engines in "unresponsive_engines" is a failure
// naming them.
UpstreamOutcome parseUpstreamJson(const QByteArray &json, int limit);

// The most of an engine's answer the gateway reads; a longer one is cut off as too large.
constexpr qint64 kUpstreamMaxAnswer = 8 * 1024 * 1024;
constexpr qint64 kUpstreamReadChunk = 256 * 1024;

// One request at most timeoutMs from start to end, however the answer arrives.
class UpstreamClient final : public QObject
{
    Q_OBJECT
public:
    UpstreamClient(const QUrl &base, int timeoutMs, int limit, QObject *parent = nullptr);

    QUrl base() const { return m_base; }
    void search(const SearchQuery &query, QObject *context, std::function<void(UpstreamOutcome)> done);

private:
    QUrl m_base;
    int m_timeoutMs;
    int m_limit;
    QNetworkAccessManager *m_nam;
};

} // namespace server
