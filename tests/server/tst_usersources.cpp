// The user's feeds and address books kept in the index by the live sources, as the server runs
// them: a newsboat list and a vCard folder found with nothing set up, a feed added in the
// settings fetched at once, a list switched off taken out, a failing feed's reason reported.
#include "feedpeer.h"
#include "userfiles.h"
#include "server/feedkeeper.h"
#include "server/livesources.h"
#include "server/searchindex.h"
#include "settings/sourcesettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace server;

namespace {

QByteArray rss(const QByteArray &title, const QByteArray &headline)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title
        + "</title>"
          "<link>https://news.example.org/</link><item><title>"
        + headline
        + "</title>"
          "<link>https://news.example.org/"
        + headline.toLower().replace(' ', '-')
        + "</link>"
          "<description>About "
        + headline
        + "</description><pubDate>Mon, 07 Dec 2026 09:00:00 GMT</pubDate>"
          "</item></channel></rss>";
}

// Opens the index read-only on every call, so each retry of a QTRY macro sees what the live
// sources have written since the last one. It returns the titles of up to 20 hits, or a single
// line naming the open error so that a failing comparison shows why.
QStringList titles(
    const QString &db, const QByteArray &type, const QString &words, const QString &lastName = {})
{
    QString error;
    auto index = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
    if (!index)
        return { QStringLiteral("cannot open: ") + error };
    SearchQuery q;
    q.type = type;
    q.words = words;
    q.lastName = lastName;
    QStringList out;
    for (const ResultRecord &r : index->search(q, 20).results)
        out += r.title;
    return out;
}

// Returns a pointer into the given report's list, or null when no source has that id; the waits
// below use the null case to hold off until the source first shows up.
const SourceStatus *status(const SourcesReport &report, const QString &id)
{
    for (const SourceStatus &s : report.sources)
        if (s.id == id)
            return &s;
    return nullptr;
}

} // namespace

class TestUserSources : public QObject
{
    Q_OBJECT

private slots:
    void keptInStep();
};

void TestUserSources::keptInStep()
{
    bool bFails = false;
    // bFails is captured by reference, so setting it later makes /b answer 500 on its next fetch
    // while /a and /c keep answering. Every other path gets 500 from the start.
    FeedPeer peer([&bFails](const FeedPeerRequest &req) {
        FeedPeerReply r;
        if (req.path == "/a")
            r.body = rss("Harbour Gazette", "Lighthouse keeper retires");
        else if (req.path == "/b" && !bFails)
            r.body = rss("Weather", "Snow on the hills");
        else if (req.path == "/c")
            r.body = rss("Added", "Ferry timetable");
        else
            r.status = 500;
        return r;
    });
    QTemporaryDir home;
    // All three places lie inside the temporary home, so the sources can only find files this test
    // writes there.
    const UserPlaces places { home.path(), home.filePath(QStringLiteral(".config")),
        home.filePath(QStringLiteral(".local/share")) };
    QVERIFY(writeFile(places.configHome + QStringLiteral("/newsboat/urls"),
        (peer.url("/a") + QStringLiteral(" news\n") + peer.url("/b") + QStringLiteral("\n")).toUtf8()));
    // Each entry is last name, first name, address and city. The vCard's N is "last;first" and its
    // FN is "first last", which is why the search by last name "dahl" below expects the title "Di
    // Dahl".
    const QList<QByteArray> people = { "Able;Ann;ann@example.org;Oslo", "Baker;Bo;bo@example.org;Bergen",
        "Carter;Cy;cy@example.org;Tromsø", "Dahl;Di;di@example.org;Oslo", "Eng;Ed;ed@example.org;Bodø" };
    for (const QByteArray &p : people) {
        const QList<QByteArray> f = p.split(';');
        QVERIFY(writeFile(
            places.dataHome + QStringLiteral("/contacts/") + QString::fromUtf8(f[0]) + QStringLiteral(".vcf"),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + f[0] + ";" + f[1] + ";;;\r\nFN:" + f[1] + " " + f[0]
                + "\r\nEMAIL:" + f[2] + "\r\nADR:;;1 Quay;" + f[3] + ";;;\r\nEND:VCARD\r\n"));
    }
    const QString db = home.filePath(QStringLiteral("index.sqlite"));
    {
        QString error;
        // The index is opened read-write once and closed again at the end of the block, before any
        // live source starts.
        QVERIFY(SearchIndex::open(db, SearchIndex::Mode::ReadWrite, &error));
    }
    LiveSourcesOptions options;
    options.dbPath = db;
    options.settingsPath = places.configHome + QStringLiteral("/trawlix/sources.json");
    options.reportPath = home.filePath(QStringLiteral("report.json"));
    options.pollSeconds = 1;
    options.settleMs = 100;
    LiveSources live(options);
    FeedKeeper keeper(&live, places, home.filePath(QStringLiteral("feeds")));
    live.start();

    QTRY_COMPARE_WITH_TIMEOUT(
        titles(db, "pc", QStringLiteral("lighthouse")), QStringList { "Lighthouse keeper retires" }, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        titles(db, "n", QStringLiteral("snow")), QStringList { "Snow on the hills" }, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(
        titles(db, "p", QString(), QStringLiteral("dahl")), QStringList { "Di Dahl" }, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(status(live.report(), QStringLiteral("feeds:newsboat")), 20000);
    // Two feeds in the list, one headline from each.
    QCOMPARE(sourceSummary(*status(live.report(), QStringLiteral("feeds:newsboat"))),
        QStringLiteral("newsboat: 2 feeds, 2 headlines"));

    // A feed added in the settings is fetched at once.
    SourceSettings settings = readSourceSettings(options.settingsPath);
    settings.extra.insert(QStringLiteral("feeds"), QJsonArray { peer.url("/c") });
    QVERIFY(writeSourceSettings(options.settingsPath, settings));
    QTRY_COMPARE_WITH_TIMEOUT(
        titles(db, "pc", QStringLiteral("ferry")), QStringList { "Ferry timetable" }, 20000);

    // A feed that fails says why, and keeps what it had.
    bFails = true;
    // Asks for a refresh, so /b is fetched again now that it fails.
    settings.refreshRequested = QStringLiteral("now");
    QVERIFY(writeSourceSettings(options.settingsPath, settings));
    QTRY_VERIFY_WITH_TIMEOUT(status(live.report(), QStringLiteral("feeds:newsboat"))
            && status(live.report(), QStringLiteral("feeds:newsboat"))
                   ->problems.join(u'\n')
                   .contains(QStringLiteral("/b: the server answered 500")),
        20000);
    // The count stays at two headlines although /b fails, because its last good headline is kept;
    // the next line checks that headline is still in the index.
    QCOMPARE(sourceSummary(*status(live.report(), QStringLiteral("feeds:newsboat"))),
        QStringLiteral("newsboat: 2 feeds, 1 failing, 2 headlines"));
    QCOMPARE(titles(db, "pc", QStringLiteral("snow")), QStringList { "Snow on the hills" });

    // Switched off, a list's headlines leave the index; the others stay.
    settings.disabled = { QStringLiteral("feeds:newsboat") };
    QVERIFY(writeSourceSettings(options.settingsPath, settings));
    // Only the feeds:newsboat source is disabled. "lighthouse" from /a leaves the index, while
    // "ferry" from /c, which came from the settings' own feed list, stays.
    QTRY_COMPARE_WITH_TIMEOUT(titles(db, "pc", QStringLiteral("lighthouse")), QStringList(), 20000);
    QCOMPARE(titles(db, "pc", QStringLiteral("ferry")), QStringList { "Ferry timetable" });
}

QTEST_GUILESS_MAIN(TestUserSources)
#include "tst_usersources.moc"
