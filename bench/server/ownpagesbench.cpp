// Timing of the user's own pages as a source: a Firefox profile of 200,000 visited pages indexed
// beside this machine's package lists, a refresh that finds nothing changed, and web searches on
// the index with and without those pages. A timing program, never run by ctest.
#include "server/browsersources.h"
#include "server/importers.h"
#include "server/livesources.h"
#include "server/searchindex.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sqlite3.h>

using namespace server;

namespace {

// Times the user's browser history as an index source. It builds a profile under a temporary
// directory: a profiles.ini naming one relative profile, and a places database of --pages
// synthetic visited pages plus 2000 bookmarks. The package lists given as arguments are indexed
// first and searched, and then LiveSources with a profile finder refreshes twice without force.
// The first refresh indexes the profile and the second sees the same files, and the searches are
// timed again afterwards. Each search pass runs one web search per word of kWords, and the timings
// are reduced to median and 99th percentile.
const char *const kWords[] = { "editor", "image", "python", "network", "library", "server", "audio", "video",
    "game", "walrus", "manual", "weather", "kernel", "font", "mail", "news" };

bool makeProfile(const QString &dir, int pages, int bookmarks)
{
    QDir().mkpath(dir);
    sqlite3 *db = nullptr;
    if (sqlite3_open((dir + QStringLiteral("/places.sqlite")).toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    auto run
        = [db](const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    // BEGIN opens one transaction for the tables and every insert. The COMMIT is sent with the
    // bookmark statement and runs only if every insert succeeded.
    bool ok
        = run("PRAGMA journal_mode=WAL; BEGIN;"
              "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
              " visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, last_visit_date INTEGER,"
              " description TEXT);"
              "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER,"
              " title LONGVARCHAR);");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO moz_places(url, title, visit_count, last_visit_date, description) VALUES (?, ?, ?, ?, "
        "?)",
        -1, &ins, nullptr);
    // Fixed seed, so each run builds the same profile.
    std::mt19937 rng(7);
    // Microseconds since the epoch, the unit the last_visit_date values are written in.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    for (int i = 0; ok && i < pages; ++i) {
        const QByteArray w1 = kWords[rng() % std::size(kWords)];
        const QByteArray w2 = kWords[rng() % std::size(kWords)];
        // Page i belongs to host i % 5000, so 200,000 pages share 5000 hosts, with 40 pages each.
        const QByteArray url
            = "https://site" + QByteArray::number(i % 5000) + ".test/" + w1 + "/" + QByteArray::number(i);
        const QByteArray title = "Page " + QByteArray::number(i) + " about " + w1 + " and " + w2;
        const QByteArray description = "A longer description of " + w2 + " number " + QByteArray::number(i);
        sqlite3_bind_text(ins, 1, url.constData(), int(url.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins, 3, 1 + rng() % 50);
        // A last visit up to one year back: a random number of seconds in that span, times a
        // million.
        sqlite3_bind_int64(ins, 4, now - qint64(rng() % (365LL * 86400)) * 1000000);
        sqlite3_bind_text(ins, 5, description.constData(), int(description.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(ins) == SQLITE_DONE;
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    // The new table numbers places from 1, so this bookmarks the first `bookmarks` pages; a
    // smaller profile gives fewer bookmarks.
    const QByteArray marks
        = "INSERT INTO moz_bookmarks(type, fk, parent, title) SELECT 1, id, 0, title FROM moz_places"
          " WHERE id <= "
        + QByteArray::number(bookmarks) + "; COMMIT;";
    ok = ok && run(marks.constData());
    sqlite3_close(db);
    return ok;
}

struct Timings {
    double p50 = 0;
    double p99 = 0;
};

Timings timeSearches(const QString &db, int passes)
{
    QString error;
    auto index = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
    std::vector<double> ms;
    // If the index does not open, no searches run and the timings stay zero.
    for (int pass = 0; index && pass < passes; ++pass) {
        for (const char *w : kWords) {
            SearchQuery q;
            q.type = "w";
            q.words = QString::fromLatin1(w);
            QElapsedTimer t;
            t.start();
            index->search(q, 50);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return {};
    // With 20 passes of 16 words there are 320 timings, so the median is index 160 and p99 is
    // min(319, 316), which is 316.
    return { ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)] };
}

double refreshSeconds(LiveSources &live, bool force)
{
    // The spy exists before refreshNow, so a refreshed signal emitted during the call is still
    // caught.
    QSignalSpy done(&live, &LiveSources::refreshed);
    QElapsedTimer t;
    t.start();
    live.refreshNow(force);
    // Waits up to ten minutes; a refresh that never signals is reported as about 600 s.
    done.wait(600000);
    return double(t.elapsed()) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Times the user's own pages as a source of the search server."));
    p.addHelpOption();
    p.addOption({ QStringLiteral("pages"), QStringLiteral("Visited pages of the profile."),
        QStringLiteral("N"), QStringLiteral("200000") });
    p.addOption({ QStringLiteral("passes"), QStringLiteral("Times each search runs."), QStringLiteral("N"),
        QStringLiteral("20") });
    p.addPositionalArgument(
        QStringLiteral("lists"), QStringLiteral("Package lists indexed beside the profile."));
    p.process(app);
    const int pages = p.value(QStringLiteral("pages")).toInt();
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("firefox"));
    QDir().mkpath(root);
    QFile ini(root + QStringLiteral("/profiles.ini"));
    // The profile path here must match the directory makeProfile fills below.
    if (!ini.open(QIODevice::WriteOnly)
        || !ini.write("[Profile0]\nName=default\nIsRelative=1\nPath=bench.default\n"))
        return 1;
    ini.close();
    if (!makeProfile(root + QStringLiteral("/bench.default"), pages, 2000))
        return 1;

    // The index without the user's pages first.
    const QString db = tmp.filePath(QStringLiteral("index.sqlite"));
    {
        QString error;
        auto index = SearchIndex::open(db, SearchIndex::Mode::ReadWrite, &error);
        for (const QString &list : p.positionalArguments()) {
            const ImportResult r = importSource(list);
            // Lists that fail to import are left out without a message.
            if (r.error.isEmpty())
                index->replaceSource(list, r.kind, r.docs, {}, &error);
        }
        std::printf(
            "index without own pages: %lld documents\n", static_cast<long long>(index->documentCount()));
    }
    const Timings before = timeSearches(db, p.value(QStringLiteral("passes")).toInt());

    LiveSourcesOptions o;
    o.dbPath = db;
    o.settingsPath = tmp.filePath(QStringLiteral("sources.json"));
    // A day between polls, so within the run only the two explicit refreshes index anything.
    o.pollSeconds = 86400;
    LiveSources live(o);
    live.addFinder(std::make_unique<FirefoxFinder>(QStringList { root }));
    const double first = refreshSeconds(live, false);
    const double unchanged = refreshSeconds(live, false);
    const Timings after = timeSearches(db, p.value(QStringLiteral("passes")).toInt());
    std::printf("profile of %d visited pages, 2000 bookmarks: indexed in %.2f s; refresh with nothing "
                "changed: %.3f s\n",
        pages, first, unchanged);
    std::printf("web searches (%zu words x %s passes), p50 / p99: without own pages %.2f / %.2f ms, with "
                "%.2f / %.2f ms\n",
        std::size(kWords), qPrintable(p.value(QStringLiteral("passes"))), before.p50, before.p99, after.p50,
        after.p99);
    return 0;
}
