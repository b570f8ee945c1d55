// Load benchmark: the same queries straight against the SQLite index and through the server over
// loopback, by concurrent clients; prints p50/p99 latency and throughput for both.
#include "server/searchindex.h"
#include "server/searchquery.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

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
    if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return out;
    QStringList summaries;
    sqlite3_stmt *s = nullptr;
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
        if (words.size() < 2)
            continue;
        const int first = rng.bounded(int(words.size()) - 1);
        const QByteArray two = QUrl::toPercentEncoding(words.at(first) + QLatin1Char(' ') + words.at(first + 1), " ")
                                   .replace(' ', '+');
        const QByteArray one = QUrl::toPercentEncoding(words.at(first));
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
    f.p99Ms = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    f.perSecond = double(ms.size()) / seconds;
    return f;
}

// Runs every query `passes` times, spread over `clients` threads; each call returns false on failure.
template <typename Job>
Figures runLoad(int clients, int total, Job job)
{
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c]() {
            auto state = job.makeState();
            for (int i; (i = next.fetch_add(1)) < total;) {
                const auto t0 = Clock::now();
                if (!job.run(state, i))
                    ++failures;
                lat[size_t(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    }
    for (auto &t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto &l : lat)
        all.insert(all.end(), l.begin(), l.end());
    return summarise(all, seconds, failures);
}

struct DirectJob
{
    QString db;
    const QList<server::SearchQuery> *queries;
    int limit;
    std::unique_ptr<server::SearchIndex> makeState() const
    {
        return server::SearchIndex::open(db, server::SearchIndex::Mode::ReadOnly, nullptr);
    }
    bool run(std::unique_ptr<server::SearchIndex> &index, int i) const
    {
        return index && index->search(queries->at(i % queries->size()), limit).ok;
    }
};

struct ServerJob
{
    quint16 port;
    const QList<QByteArray> *requests;
    int makeState() const { return 0; }
    bool run(int, int i) const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        const QByteArray &req = requests->at(i % requests->size());
        ok = ok && ::send(fd, req.constData(), size_t(req.size()), 0) == req.size();
        char buf[65536];
        qint64 got = 0;
        ssize_t n;
        while (ok && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            got += n;
        ::close(fd);
        return ok && got > 0;
    }
};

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
    p.process(app);
    const QString db = p.value(QStringLiteral("db"));
    const int clients = p.value(QStringLiteral("clients")).toInt();
    const int passes = p.value(QStringLiteral("passes")).toInt();
    const int limit = p.value(QStringLiteral("max-results")).toInt();
    const quint16 port = quint16(p.value(QStringLiteral("port")).toUInt());

    const QList<QByteArray> raw = makeQueries(db, p.value(QStringLiteral("queries")).toInt());
    if (raw.isEmpty()) {
        std::fprintf(stderr, "bench: no software documents in %s\n", qPrintable(db));
        return 1;
    }
    QList<server::SearchQuery> queries;
    QList<QByteArray> requests;
    for (const QByteArray &q : raw) {
        queries += server::decodeSearchQuery(q).query;
        requests += "GET /wp-bin/search?" + q + "\r\n";
    }
    const int total = int(raw.size()) * passes;
    std::printf("%lld distinct queries, %d runs each side, index %s\n", static_cast<long long>(raw.size()), total,
                qPrintable(db));

    const DirectJob direct{db, &queries, limit};
    const ServerJob viaServer{port, &requests};
    runLoad(clients, int(raw.size()), direct); // warm the page cache
    runLoad(clients, int(raw.size()), viaServer);

    const Figures d1 = runLoad(1, total, direct);
    const Figures s1 = runLoad(1, total, viaServer);
    const Figures d = runLoad(clients, total, direct);
    const Figures s = runLoad(clients, total, viaServer);
    print("direct SQLite", 1, d1);
    print("server over loopback", 1, s1);
    print("direct SQLite", clients, d);
    print("server over loopback", clients, s);
    std::printf("server p50 / direct p50: %.2f with %d clients, %.2f with 1\n", s.p50Ms / d.p50Ms, clients,
                s1.p50Ms / d1.p50Ms);
    return s.failures == 0 && d.failures == 0 ? 0 : 1;
}
