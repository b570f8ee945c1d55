// Load benchmark: the same queries straight against the SQLite index and through the server over
// loopback, by concurrent clients; prints p50/p99 latency and throughput for both.
#include "server/searchindex.h"
#include "server/searchquery.h"
#include "tests/server/oneshotclient.h"
#include "tests/server/relevancetable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Compares the index searched in-process with the same queries sent to a running server over
// loopback. main draws queries from the index's software descriptions and checks that the ranked
// plan lists what sorting every match lists. It can also write or compare those lists, and then it
// either soaks the server while sampling its resident memory or times both paths. Timing warms
// both paths, runs them interleaved on one client and then each alone across the chosen threads,
// and prints Figures of median and p99 latency, queries per second and failures for each run. Both
// jobs offer makeState per thread and run(state, i) per request, so runLoad and runSideBySide take
// either.
struct Figures
{
    double p50Ms = 0;
    double p99Ms = 0;
    double perSecond = 0;
    int failures = 0;
};

// 200 queries drawn from the index's own software summaries with a fixed seed: software all
// words, most popular, web any words and exact phrases, so that every ranking path is exercised.
QList<QByteArray> makeQueries(const QString &db, int count)
{
    sqlite3 *h = nullptr;
    QList<QByteArray> out;
    // An index that cannot be opened yields no queries, and main reports that as no software
    // documents.
    if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return out;
    QStringList summaries;
    sqlite3_stmt *s = nullptr;
    // Ordered by id, so for the same index the fixed seed draws the same queries on every run.
    sqlite3_prepare_v2(h, "SELECT description FROM docs WHERE type = 's' ORDER BY id", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        summaries += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))).section('\n', 0, 0);
    sqlite3_finalize(s);
    sqlite3_close(h);
    if (summaries.isEmpty())
        return out;
    QRandomGenerator rng(20261213);
    while (out.size() < count) {
        const QString summary = summaries.at(rng.bounded(int(summaries.size())));
        QStringList words;
        for (const QString &w : summary.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (w.size() >= 4 && w.at(0).isLetter())
                words += w;
        // Only words of four or more characters that begin with a letter are kept; a summary with
        // fewer than two such words is drawn again.
        if (words.size() < 2)
            continue;
        // first lies in 0 to size - 2, so first + 1 is always a valid word.
        const int first = rng.bounded(int(words.size()) - 1);
        // Spaces are kept through the encoding and then become '+', so the pair "fast editor" is
        // sent as "fast+editor".
        const QByteArray two = QUrl::toPercentEncoding(words.at(first) + QLatin1Char(' ') + words.at(first + 1), " ")
                                   .replace(' ', '+');
        const QByteArray one = QUrl::toPercentEncoding(words.at(first));
        // The kind follows the query's position modulo 4, so the four kinds rotate evenly through
        // the list.
        switch (out.size() % 4) {
        case 0: out += "t=s&sp=MS-Windows95&s=" + two; break;
        case 1: out += "t=s&o=zdsl&sp=MS-Windows95&s=" + one; break;
        case 2: out += "t=w&s=" + two + "&o=o"; break;
        default: out += "t=w&s=" + two + "&o=p"; break;
        }
    }
    return out;
}

Figures summarise(std::vector<double> ms, double seconds, int failures)
{
    Figures f;
    f.failures = failures;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.p50Ms = ms[ms.size() / 2];
    // With 1000 samples the p99 index is 990; the min keeps a tiny sample inside the vector.
    f.p99Ms = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    f.perSecond = double(ms.size()) / seconds;
    return f;
}

// Runs every query `passes` times, spread over `clients` threads; each call returns false on failure.
template <typename Job>
Figures runLoad(int clients, int total, Job job)
{
    // Threads take request numbers from one shared counter until total is reached, so faster
    // threads serve more requests.
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    // Each thread writes only its own latency vector, so no lock is needed; they are merged after
    // the join.
    std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c]() {
            auto state = job.makeState();
            for (int i; (i = next.fetch_add(1)) < total;) {
                const auto t0 = Clock::now();
                // A failed request still records its latency.
                if (!job.run(state, i))
                    ++failures;
                lat[size_t(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    }
    for (auto &t : threads)
        t.join();
    // Wall time from before the first thread starts to after the last joins, so perSecond is the
    // real throughput of all clients.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto &l : lat)
        all.insert(all.end(), l.begin(), l.end());
    return summarise(all, seconds, failures);
}

// One client, the same query straight and through the server in turn, so that both see the
// machine in the same state: run one after the other, a busy spell in either phase moved the
// ratio by up to half either way on a 2-core VM.
template <typename A, typename B>
std::pair<Figures, Figures> runSideBySide(int total, A first, B second)
{
    std::vector<double> a;
    std::vector<double> b;
    int failuresA = 0;
    int failuresB = 0;
    auto stateA = first.makeState();
    auto stateB = second.makeState();
    for (int i = 0; i < total; ++i) {
        const auto t0 = Clock::now();
        failuresA += first.run(stateA, i) ? 0 : 1;
        const auto t1 = Clock::now();
        failuresB += second.run(stateB, i) ? 0 : 1;
        const auto t2 = Clock::now();
        a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        b.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    // Here the time is the sum of one path's latencies, so perSecond is the inverse of its mean
    // latency. For example, 1000 runs of 2 ms give 2 s and 500 queries per second.
    const auto seconds = [](const std::vector<double> &ms) {
        double sum = 0;
        for (const double m : ms)
            sum += m;
        return sum / 1000.0;
    };
    return {summarise(a, seconds(a), failuresA), summarise(b, seconds(b), failuresB)};
}

struct DirectJob
{
    QString db;
    const QList<server::SearchQuery> *queries;
    int limit;
    std::unique_ptr<server::SearchIndex> makeState() const
    {
        // Each thread opens its own read-only handle.
        return server::SearchIndex::open(db, server::SearchIndex::Mode::ReadOnly, nullptr);
    }
    bool run(std::unique_ptr<server::SearchIndex> &index, int i) const
    {
        // i wraps over the query list, so total = queries × passes runs each query passes times. A
        // handle that failed to open counts as a failure.
        return index && index->search(queries->at(i % queries->size()), limit).ok;
    }
};

struct ServerJob
{
    quint16 port;
    const QList<QByteArray> *requests;
    int makeState() const { return 0; }
    // Success means askOnce returned a positive count; this job keeps no per-thread state.
    bool run(int, int i) const { return askOnce(port, requests->at(i % requests->size())) > 0; }
};

// Every query's result list (titles and links in order), one block per query, for comparing one
// ranking plan with another.
QByteArray resultLists(const QString &db, const QList<QByteArray> &raw, const QList<server::SearchQuery> &queries,
                       int limit, bool *ok, server::SearchIndex::Plan plan = server::SearchIndex::Plan::Ranked)
{
    QByteArray out;
    const auto index = server::SearchIndex::open(db, server::SearchIndex::Mode::ReadOnly, nullptr);
    *ok = bool(index);
    if (index)
        index->setPlan(plan);
    for (qsizetype i = 0; index && i < queries.size(); ++i) {
        const server::SearchOutcome o = index->search(queries.at(i), limit);
        *ok = *ok && o.ok;
        // Each block starts with the raw query after "? " and ends with a blank line. raw and
        // queries must be the same length and in the same order.
        out += "? " + raw.at(i) + '\n';
        for (const server::ResultRecord &r : o.results)
            out += r.title.toUtf8() + '\t' + r.url.toUtf8() + '\n';
        out += '\n';
    }
    return out;
}

// The lists of one file, one block per query (its "? query" line and its results).
QList<QByteArray> listBlocks(const QByteArray &lists)
{
    QList<QByteArray> blocks;
    for (const QByteArray &line : lists.split('\n')) {
        // A new block starts at each "? " line; any lines before the first header form a block of
        // their own.
        if (line.startsWith("? ") || blocks.isEmpty())
            blocks += QByteArray();
        // The empty piece after the final newline is added to the last block. For example, "?
        // a\nx\n\n? b\n\n" gives "? a\nx\n\n" and "? b\n\n\n"; both sides split the same way, so
        // the comparison is unaffected.
        blocks.last() += line + '\n';
    }
    return blocks;
}

// Compares with lists written earlier (--results of another build) and says how many agree.
bool compareLists(const QByteArray &now, const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench: cannot read %s\n", qPrintable(file));
        return false;
    }
    const QList<QByteArray> before = listBlocks(f.readAll());
    const QList<QByteArray> after = listBlocks(now);
    int same = 0;
    int differ = 0;
    // Runs to the longer list; blocks that only one side has count as differing.
    for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
        if (i < before.size() && i < after.size() && before.at(i) == after.at(i)) {
            ++same;
        } else {
            ++differ;
            // Only the first three differing blocks are shown, each cut to 100 bytes.
            if (differ <= 3)
                std::printf("differs: %s\n", (i < after.size() ? after.at(i) : before.at(i)).left(100).constData());
        }
    }
    std::printf("result lists identical to %s: %d of %d queries\n", qPrintable(file), same, same + differ);
    return differ == 0;
}

// Sends total requests from clients threads and samples the server's memory ten times on the way.
// The warm-up fills the server's caches first; what matters is the growth after it.
bool soak(const ServerJob &job, qint64 pid, int clients, int warmup, int total)
{
    const auto send = [&](int count, bool sample) {
        // Marks fall every tenth of count, and each print moves the mark on by a tenth. If count
        // is under 10 the step is zero, so every callback prints.
        int mark = count / 10;
        const auto memory = [&](int started) {
            if (started < mark)
                return;
            std::printf("  %7d requests  VmRSS %lld kB\n", mark, static_cast<long long>(residentKb(pid)));
            std::fflush(stdout);
            mark += count / 10;
        };
        const int answered = fanOut(clients, count, [&](int i) { return job.run(0, i); },
                                    sample ? std::function<void(int)>(memory) : nullptr);
        // Requests that were not answered are counted as failures.
        return count - answered;
    };
    const auto t0 = Clock::now();
    int failures = send(warmup, false);
    // The baseline is taken after the warm-up, so growth is measured only over the sampled
    // requests.
    const qint64 before = residentKb(pid);
    std::printf("after %d warm-up requests: VmRSS %lld kB\n", warmup, static_cast<long long>(before));
    failures += send(total, true);
    const qint64 after = residentKb(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // Growth in kB is turned into bytes per request. For example, 100 kB over 100,000 requests
    // gives +1.0.
    std::printf("after %d more requests (%d clients, %.0f s): VmRSS %lld kB, %+.1f bytes per request, failures %d\n",
                total, clients, seconds, static_cast<long long>(after), double(after - before) * 1024.0 / total,
                failures);
    // A memory reading that is not positive counts as a failed soak.
    return failures == 0 && before > 0 && after > 0;
}

// The relevance table on this index, for both software orders and with both ranking plans (which
// must list the same). True when the table's goals are met.
bool checkRelevance(const QString &db, const QString &table, int limit)
{
    QString error;
    const QList<RelevanceRow> rows = readRelevanceTable(table, &error);
    const auto index = server::SearchIndex::open(db, server::SearchIndex::Mode::ReadOnly, &error);
    if (rows.isEmpty() || !index) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        return false;
    }
    bool ok = true;
    // One pass over all software and one with the popular operand.
    for (const bool popular : { false, true }) {
        int differ = 0;
        const RelevanceFigures f = measureRelevance(rows, [&](const QString &words) {
            server::SearchQuery q;
            q.type = "s";
            q.operand = popular ? "zdsl" : "";
            q.words = words;
            // Each query runs with the exhaustive plan and then the ranked plan, and the plan is
            // left on ranked. A disagreement or a failed search adds to differ.
            index->setPlan(server::SearchIndex::Plan::Exhaustive);
            const server::SearchOutcome sorted = index->search(q, limit);
            index->setPlan(server::SearchIndex::Plan::Ranked);
            const server::SearchOutcome o = index->search(q, limit);
            differ += outcomeLines(o) == outcomeLines(sorted) && o.ok ? 0 : 1;
            return o.results;
        });
        std::printf("%s: %s\n", popular ? "best rated" : "all", qPrintable(f.summary()));
        for (const QString &m : f.misses)
            std::printf("  %s\n", qPrintable(m));
        std::printf("  top %d identical to sorting every match in SQL: %lld of %lld queries\n", limit,
            static_cast<long long>(rows.size() - differ), static_cast<long long>(rows.size()));
        // Both passes must meet the table's goals and agree with the exhaustive plan in every
        // query.
        ok = ok && f.goalsMet() && differ == 0;
    }
    std::printf("relevance goals %s\n", ok ? "met" : "NOT met");
    return ok;
}

void print(const char *what, int clients, const Figures &f)
{
    std::printf("%-28s clients %d  p50 %7.2f ms  p99 %7.2f ms  %8.1f queries/s  failures %d\n", what, clients,
                f.p50Ms, f.p99Ms, f.perSecond, f.failures);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Direct SQLite queries against queries through a running trawlix-server."));
    p.addHelpOption();
    p.addOption({QStringLiteral("db"), QStringLiteral("Index the server serves."), QStringLiteral("FILE")});
    p.addOption({QStringLiteral("port"), QStringLiteral("Port of the running server."), QStringLiteral("PORT"),
                 QStringLiteral("8479")});
    p.addOption({QStringLiteral("clients"), QStringLiteral("Concurrent clients."), QStringLiteral("N"), QStringLiteral("8")});
    p.addOption({QStringLiteral("queries"), QStringLiteral("Distinct queries."), QStringLiteral("N"), QStringLiteral("200")});
    p.addOption({QStringLiteral("passes"), QStringLiteral("Times each query runs."), QStringLiteral("N"), QStringLiteral("5")});
    p.addOption({QStringLiteral("max-results"), QStringLiteral("Results per query (as the server's)."), QStringLiteral("N"),
                 QStringLiteral("50")});
    p.addOption({QStringLiteral("soak"), QStringLiteral("Instead of timing, send N requests and report the server's memory."),
                 QStringLiteral("N")});
    p.addOption({QStringLiteral("warmup"), QStringLiteral("Requests before the soak's first memory sample."),
                 QStringLiteral("N"), QStringLiteral("10000")});
    p.addOption({QStringLiteral("server-pid"), QStringLiteral("Process of the server (for --soak)."), QStringLiteral("PID")});
    p.addOption({QStringLiteral("results"), QStringLiteral("Write every query's result list to FILE."), QStringLiteral("FILE")});
    p.addOption({QStringLiteral("compare"), QStringLiteral("Compare every query's result list with FILE (from --results)."),
                 QStringLiteral("FILE")});
    p.addOption({ QStringLiteral("relevance"),
        QStringLiteral("Instead of timing, check the software relevance table FILE on the index."),
        QStringLiteral("FILE") });
    p.process(app);
    const QString db = p.value(QStringLiteral("db"));
    const int clients = p.value(QStringLiteral("clients")).toInt();
    const int passes = p.value(QStringLiteral("passes")).toInt();
    const int limit = p.value(QStringLiteral("max-results")).toInt();
    // The port is converted to 16 bits.
    const quint16 port = quint16(p.value(QStringLiteral("port")).toUInt());
    // The relevance check returns before any queries are generated or timed.
    if (p.isSet(QStringLiteral("relevance")))
        return checkRelevance(db, p.value(QStringLiteral("relevance")), limit) ? 0 : 1;

    const QList<QByteArray> raw = makeQueries(db, p.value(QStringLiteral("queries")).toInt());
    if (raw.isEmpty()) {
        std::fprintf(stderr, "bench: no software documents in %s\n", qPrintable(db));
        return 1;
    }
    QList<server::SearchQuery> queries;
    QList<QByteArray> requests;
    for (const QByteArray &q : raw) {
        queries += server::decodeSearchQuery(q).query;
        // One HTTP/0.9-style request line per query, carrying the same query string that was
        // decoded above.
        requests += "GET /wp-bin/search?" + q + "\r\n";
    }
    const int total = int(raw.size()) * passes;
    std::printf("%lld distinct queries, %d runs each side, index %s\n", static_cast<long long>(raw.size()), total,
                qPrintable(db));

    // The ranking plan the server uses must list what sorting every match in SQL lists.
    bool listsOk = true;
    {
        const QByteArray lists = resultLists(db, raw, queries, limit, &listsOk);
        const QByteArray sorted = resultLists(db, raw, queries, limit, &listsOk, server::SearchIndex::Plan::Exhaustive);
        const QList<QByteArray> a = listBlocks(lists);
        const QList<QByteArray> b = listBlocks(sorted);
        int same = 0;
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            same += a.at(i) == b.at(i) ? 1 : 0;
        std::printf("top %d identical to sorting every match in SQL: %d of %lld queries\n", limit, same,
                    static_cast<long long>(raw.size()));
        // Beyond agreeing block by block, the two complete outputs must be equal byte for byte.
        listsOk = listsOk && lists == sorted;
    }
    if (p.isSet(QStringLiteral("results")) || p.isSet(QStringLiteral("compare"))) {
        const QByteArray lists = resultLists(db, raw, queries, limit, &listsOk);
        // The first 16 hex digits of the SHA-256 identify the lists, so two builds can be compared
        // at a glance.
        std::printf("result lists: sha256 %s\n",
                    QCryptographicHash::hash(lists, QCryptographicHash::Sha256).toHex().left(16).constData());
        if (p.isSet(QStringLiteral("results"))) {
            QFile f(p.value(QStringLiteral("results")));
            // A file that cannot be opened or is written short fails the run.
            listsOk = f.open(QIODevice::WriteOnly) && f.write(lists) == lists.size() && listsOk;
        }
        if (p.isSet(QStringLiteral("compare")))
            listsOk = compareLists(lists, p.value(QStringLiteral("compare"))) && listsOk;
    }

    // The soak replaces timing and exits with its own result.
    if (p.isSet(QStringLiteral("soak"))) {
        const ServerJob viaServer{port, &requests};
        return soak(viaServer, p.value(QStringLiteral("server-pid")).toLongLong(), clients,
                    p.value(QStringLiteral("warmup")).toInt(), p.value(QStringLiteral("soak")).toInt())
            ? 0
            : 1;
    }

    const DirectJob direct{db, &queries, limit};
    const ServerJob viaServer{port, &requests};
    // Warm-up runs whose figures are discarded, so that both paths start with warm caches.
    runLoad(clients, int(raw.size()), direct); // warm the page cache
    runLoad(clients, int(raw.size()), viaServer);

    // The interleaved single-client run goes first, before each path runs alone across all
    // clients.
    const auto [d1, s1] = runSideBySide(total, direct, viaServer);
    const Figures d = runLoad(clients, total, direct);
    const Figures s = runLoad(clients, total, viaServer);
    print("direct SQLite", 1, d1);
    print("server over loopback", 1, s1);
    print("direct SQLite", clients, d);
    print("server over loopback", clients, s);
    std::printf("server p50 / direct p50: %.2f with %d clients, %.2f with 1\n", s.p50Ms / d.p50Ms, clients,
                s1.p50Ms / d1.p50Ms);
    // The exit code depends on the multi-client runs' failures and on the list checks.
    return s.failures == 0 && d.failures == 0 && listsOk ? 0 : 1;
}
