// The full-text index: one SQLite database with an FTS5 table over every imported document.
#pragma once

#include "server/resultspage.h"
#include "server/searchquery.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct sqlite3;

namespace server {

// One searchable thing: a package, a headline, a person, a line of a CSV file.
struct Document
{
    QByteArray type; // request type code it answers: w n f p s q pr pc y
    QString title;
    QString description; // paragraphs separated by "\n"
    QString keywords;    // searched, never shown
    QString url;
    QString platform;    // software only; empty = every platform
    double popularity = 0;
    // People only.
    QString lastName;
    QString firstName;
    QString org;
    QString city;
    QString state;
    QString email;
    QString address; // lines separated by "\n"
};

struct SearchOutcome
{
    bool ok = true;
    bool unreachable = false; // the failure was an engine that could not be reached
    bool overBudget = false;  // the search was given a time budget and stopped at it
    QString error;
    QList<ResultRecord> results;
};

using ProgressFn = std::function<void(qint64 done, qint64 total)>;

class SearchIndex final
{
public:
    enum class Mode { ReadOnly, ReadWrite };

    // Opens (and in ReadWrite mode creates) the database; null with a reason on failure.
    static std::unique_ptr<SearchIndex> open(const QString &path, Mode mode, QString *error);
    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    // Replaces every document of the source (a file's canonical path) with docs, in one transaction.
    bool replaceSource(const QString &source, const QString &kind, const QList<Document> &docs,
                       const ProgressFn &progress, QString *error);

    // Takes the source and all its documents out of the index (true also when it was not there).
    bool removeSource(const QString &source, QString *error);

    SearchOutcome search(const SearchQuery &query, int limit) const;
    // The same, stopped (overBudget) when the search proper, not counting a reload of what the
    // ranking holds in memory, takes longer than budgetNs. Only with setYielding on.
    SearchOutcome search(const SearchQuery &query, int limit, qint64 budgetNs) const;

    // While other queries run (busy counts the running ones, this included), a long query gives
    // way now and then, so that short ones on other threads are not held up behind it. For a
    // server's query threads; null switches it off.
    void setYielding(const std::atomic<int> *busy);

    qint64 documentCount() const;
    QStringList sources() const;

    // The ranking plan of text searches. Ranked scans the matches once and fetches only the best
    // rows; Exhaustive sorts every match in SQL. Both give the same list (compared by the tests).
    enum class Plan { Ranked, Exhaustive };
    void setPlan(Plan plan) { m_plan = plan; }

private:
    class Ranking;
    explicit SearchIndex(sqlite3 *db);
    static int onProgress(void *self);
    void startBudget() const;
    SearchOutcome searchText(const SearchQuery &query, int limit) const;
    SearchOutcome searchTextExhaustive(const SearchQuery &query, int limit) const;
    SearchOutcome searchPeople(const SearchQuery &query, int limit) const;

    sqlite3 *m_db;
    mutable std::unique_ptr<Ranking> m_ranking;
    Plan m_plan = Plan::Ranked;
    const std::atomic<int> *m_busy = nullptr;
    mutable qint64 m_queryStartNs = 0;
    mutable qint64 m_lastYieldNs = 0;
    mutable qint64 m_budgetNs = 0;
    mutable qint64 m_budgetEndNs = 0; // 0: no budget (yet)
    mutable bool m_overBudget = false;
};

// Folded form used for the people fields' comparisons.
QString foldKey(const QString &s);

} // namespace server
