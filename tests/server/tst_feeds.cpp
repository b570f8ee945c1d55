// Feeds the user follows: reading hostile and ordinary feeds, the readers' lists, fetching from
// loopback feed servers of the test, and keeping the index in step with them.
#include "feedpeer.h"
#include "userfiles.h"
#include "server/feedfetcher.h"
#include "server/feedlists.h"
#include "server/feedparser.h"
#include "server/feedsources.h"
#include "server/searchindex.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace server;

namespace {

// Wraps item elements in a minimal RSS 2.0 channel; the title argument lets one test server answer
// two distinct feeds.
QByteArray rss(const QByteArray &items, const QByteArray &title = "Harbour Gazette")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>" + title
        + "</title><link>https://gazette.example.org/</link>" + items + "</channel></rss>";
}

// Builds one RSS item whose description is "About" plus its title; a pubDate element is added only
// when a date is given.
QByteArray item(const QByteArray &title, const QByteArray &link, const QByteArray &date = {})
{
    return "<item><title>" + title + "</title><link>" + link + "</link><description>About " + title
        + "</description>" + (date.isEmpty() ? QByteArray() : "<pubDate>" + date + "</pubDate>") + "</item>";
}

// What the sink was handed last, per source.
struct SinkLog {
    // insert replaces the list for a source, so docs holds only the latest hand-over per source.
    QHash<QString, QList<Document>> docs;
    // Every hand-over is appended, repeats included, so a test can count how often a source
    // reached the sink.
    QStringList calls;
    DocumentSink sink()
    {
        // The lambda captures this, so the SinkLog must outlive every sink it returns; the middle
        // argument is ignored.
        return [this](const QString &source, const QString &, const QList<Document> &d) {
            docs.insert(source, d);
            calls += source;
        };
    }
};

} // namespace

class TestFeeds : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void manyItems();
    void summaries_data();
    void summaries();
    void dates_data();
    void dates();
    void lists();
    void foundLists();
    void newsboatWritesItsList();
    void fetch_data();
    void fetch();
    void conditional();
    void keptInStep();
    void atMostEightAtOnce();
    void headlinesNewestFirst();
};

// Each row gives raw bytes, the expected item count, the first item's title and URL, and whether
// an error must be reported.
void TestFeeds::parse_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("firstTitle");
    QTest::addColumn<QString>("firstUrl");
    QTest::addColumn<bool>("failed");

    // Two items, read in document order; the first title and link are compared.
    QTest::newRow("rss 2.0") << rss(
        item("Lighthouse", "https://g.example.org/l", "Mon, 07 Dec 2026 09:00:00 GMT")
        + item("Ferry", "https://g.example.org/f"))
                             << 2 << "Lighthouse"
                             << "https://g.example.org/l" << false;
    // An RSS 0.91 document with a DOCTYPE naming an external DTD must still parse without error
    // and yield its item.
    QTest::newRow("rss 0.91 with its document type") << QByteArray(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
        "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n<rss version=\"0.91\"><channel>"
        "<title>Old</title><item><title>Tide</title><link>http://o.example.org/t</link></item>"
        "</channel></rss>") << 1 << "Tide"
                                                     << "http://o.example.org/t" << false;
    // In RSS 1.0 the items are siblings of the channel, not inside it, and must still be found.
    QTest::newRow("rss 1.0, items beside the channel") << QByteArray(
        "<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<channel><title>Rdf</title><link>https://r.example.org/</link></channel>"
        "<item><title>Snow</title><link>https://r.example.org/s</link><dc:date>2026-12-01T10:00:00Z</"
        "dc:date></item>"
        "</rdf:RDF>") << 1 << "Snow"
                                                       << "https://r.example.org/s" << false;
    QTest::newRow("atom, relative link, html summary") << QByteArray(
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Weather</title>"
        "<link rel=\"self\" href=\"https://w.example.org/feed\"/><link href=\"https://w.example.org/\"/>"
        "<entry><title type=\"html\">Snow &lt;b&gt;today&lt;/b&gt;</title>"
        "<link rel=\"alternate\" href=\"/snow\"/><id>tag:w,1</id>"
        "<summary "
        "type=\"html\">&lt;p&gt;Cold&lt;/p&gt;</summary><updated>2026-12-01T10:00:00Z</updated></entry></"
        "feed>") << 1 << "Snow today"
                                                       << "https://w.example.org/snow" << false;
    // The item is kept with an empty URL and no error is raised.
    QTest::newRow("a link that is not the web is dropped")
        << rss(item("Script link", "javascript:alert(1)")) << 1 << "Script link"
        << "" << false;
    // Fully expanded, the title would be 3 × 7 × 6 × 10 = 1260 characters; the expected result is
    // no items and an error.
    QTest::newRow("entity expansion refused") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c "
        "\"&b;&b;&b;&b;&b;&b;&b;\">]><rss><channel><item><title>&c;&c;&c;</title></item></channel></rss>")
                                              << 0 << ""
                                              << "" << true;
    // The explicit size keeps the embedded zero bytes, where the constructor taking only a char
    // pointer would stop at the first one.
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16) << 0 << ""
                             << "" << true;
    // Well-formed XML that is no feed counts as a failure with no items.
    QTest::newRow("a web page, not a feed") << QByteArray("<html><body><p>Hello</p></body></html>") << 0 << ""
                                            << "" << true;
    // The invalid bytes are left out and the item holding them still counts: two items and no
    // error.
    QTest::newRow("invalid UTF-8 is read with the bad bytes left out")
        << rss(item("Good", "https://g.example.org/g") + "<item><title>Bad \xff\xfe here</title></item>") << 2
        << "Good"
        << "https://g.example.org/g" << false;
    // Empty input is reported as an error, not read as an empty feed.
    QTest::newRow("empty") << QByteArray() << 0 << ""
                           << "" << true;
}

void TestFeeds::parse()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, items);
    const FeedParse p = parseFeedDocument(xml);
    QCOMPARE(p.items.size(), items);
    QFETCH(bool, failed);
    // A non-empty error string is the only thing that marks a failed parse.
    QCOMPARE(!p.error.isEmpty(), failed);
    // The title and URL columns are read only for rows that expect items.
    if (items > 0) {
        QTEST(p.items.first().title, "firstTitle");
        QTEST(p.items.first().url, "firstUrl");
    }
}

// 100000 items are far more than kMaxFeedItems, so the cap on kept items is reached.
void TestFeeds::manyItems()
{
    QByteArray items;
    // Reserving up front keeps the loop of appends from reallocating again and again.
    items.reserve(100000 * 60);
    for (int i = 0; i < 100000; ++i)
        items += "<item><title>Item " + QByteArray::number(i) + "</title></item>";
    const FeedParse p = parseFeedDocument(rss(items));
    // Only kMaxFeedItems are kept, the rest are counted in dropped, and reaching the cap is not an
    // error; "Item 0" first shows the kept items are the earliest in the document.
    QCOMPARE(p.items.size(), kMaxFeedItems);
    QCOMPARE(p.dropped, 100000 - kMaxFeedItems);
    QCOMPARE(p.items.first().title, QStringLiteral("Item 0"));
    QVERIFY(p.error.isEmpty());
}

void TestFeeds::summaries_data()
{
    // Each row gives HTML and the plain text htmlToPlainText must make of it.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // Script and style go with their content, whatever the case of the tag name, and the text
    // either side is joined by one space.
    QTest::newRow("script and style with their content")
        << "<p>Before</p><script type=\"text/javascript\">alert('x<y')</script><STYLE>p{}</STYLE>after"
        << "Before after";
    // A script that is never closed removes everything after it.
    QTest::newRow("unclosed script") << "Text<script>document.write(1)"
                                     << "Text";
    // Named, decimal and hex references are decoded; an unknown name is kept as written, and &#0;
    // gives nothing, the trailing space going with it.
    QTest::newRow("references") << "Fish &amp; chips &#233;t&#xE9; &lt;b&gt; &nosuch; &#0;"
                                << "Fish & chips été <b> &nosuch;";
    // A comment goes with any tags inside it, and each run of newlines, spaces and tabs becomes
    // one space.
    QTest::newRow("comments and blanks") << "a<!-- hidden <b> -->\n\n  b\tc"
                                         << "a b c";
    // A "<" that starts no tag name stays as text, while a real tag beside it is still removed.
    QTest::newRow("an angle bracket that starts no tag is text") << "x < y, <b>bold</b>"
                                                                 << "x < y, bold";
}

void TestFeeds::summaries()
{
    QFETCH(QString, html);
    QTEST(htmlToPlainText(html), "text");
    // The second argument limits the length: 5000 letters cut to 100, plus one ellipsis character,
    // give 101.
    QCOMPARE(htmlToPlainText(QString(5000, u'a'), 100).size(), 101); // cut, with an ellipsis
}

// Each row gives a date as feeds write it and the expected UTC instant in ISO form, empty when it
// cannot be read.
void TestFeeds::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utc");
    QTest::newRow("rfc 822 GMT") << "Mon, 07 Dec 2026 09:00:00 GMT"
                                 << "2026-12-07T09:00:00Z";
    // The offset is taken off: 09:00 at +0200 is 07:00 UTC.
    QTest::newRow("rfc 822 offset") << "Mon, 07 Dec 2026 09:00:00 +0200"
                                    << "2026-12-07T07:00:00Z";
    // EST is read as five hours behind UTC, so 09:00 becomes 14:00Z.
    QTest::newRow("rfc 822 zone name") << "7 Dec 2026 09:00:00 EST"
                                       << "2026-12-07T14:00:00Z";
    // 7 December 2026 is a Monday; a wrong weekday name must not make the date unreadable.
    QTest::newRow("wrong weekday") << "Fri, 07 Dec 2026 09:00:00 GMT"
                                   << "2026-12-07T09:00:00Z";
    // 09:00 at +01:00 is 08:00 UTC.
    QTest::newRow("iso") << "2026-12-07T09:00:00+01:00"
                         << "2026-12-07T08:00:00Z";
    // Text that is no date gives an invalid QDateTime, shown here as an empty string.
    QTest::newRow("nonsense") << "yesterday"
                              << "";
}

void TestFeeds::dates()
{
    QFETCH(QString, text);
    const QDateTime d = parseFeedDate(text);
    // The expected strings end in Z, which ISODate writes only for a UTC time, so parseFeedDate
    // must return times in UTC.
    QTEST(d.isValid() ? d.toString(Qt::ISODate) : QString(), "utc");
}

// The expected list keeps only plain http and https URLs, quoted or not and with leading spaces
// allowed; comments, exec:, filter:, query: and file: lines are left out, as is the repeated URL.
void TestFeeds::lists()
{
    const QStringList urls = newsboatUrls(QStringLiteral(
        "# my feeds\nhttps://a.example.org/feed.xml news \"~A\"\n\"https://b.example.org/rss\" tech\n"
        "exec:~/bin/make-feed\nfilter:~/f.sh:https://c.example.org/\n\"query:Unread:unread = \\\"yes\\\"\"\n"
        "  http://d.example.org/atom\nhttps://a.example.org/feed.xml\nfile:///etc/passwd\n"));
    // The URLs come in the order of their first appearance.
    QCOMPARE(urls,
        QStringList({ QStringLiteral("https://a.example.org/feed.xml"),
            QStringLiteral("https://b.example.org/rss"), QStringLiteral("http://d.example.org/atom") }));
    QString error;
    // xmlUrl attributes are collected from nested outlines as well; the ftp URL is left out.
    const QStringList opml
        = opmlFeedUrls("<?xml version=\"1.0\"?><opml version=\"1.0\"><body><outline title=\"News\">"
                       "<outline type=\"rss\" xmlUrl=\"https://a.example.org/rss\"/><outline "
                       "xmlUrl=\"ftp://x/y\"/></outline>"
                       "<outline xmlUrl=\"https://b.example.org/atom\" /></body></opml>",
            &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(opml,
        QStringList(
            { QStringLiteral("https://a.example.org/rss"), QStringLiteral("https://b.example.org/atom") }));
    // A document whose root is not opml must set the error.
    opmlFeedUrls("<rss/>", &error);
    QVERIFY(!error.isEmpty());
}

void TestFeeds::foundLists()
{
    // With neither list under the home or config folder, nothing is found.
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".config"));
    QVERIFY(findFeedLists(home.path(), config).isEmpty());
    QVERIFY(writeFile(config + QStringLiteral("/newsboat/urls"), "https://a.example.org/rss\n"));
    QVERIFY(writeFile(config + QStringLiteral("/liferea/feedlist.opml"),
        "<opml><body><outline xmlUrl=\"https://l.example.org/f\"/></body></opml>"));
    // The newsboat list comes before the Liferea one, each with its display name and its URLs.
    QList<FeedList> lists = findFeedLists(home.path(), config);
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists.at(0).name, QStringLiteral("newsboat"));
    QCOMPARE(lists.at(0).urls, QStringList { QStringLiteral("https://a.example.org/rss") });
    QCOMPARE(lists.at(1).name, QStringLiteral("Liferea"));
    QCOMPARE(lists.at(1).urls, QStringList { QStringLiteral("https://l.example.org/f") });
    // ~/.newsboat wins over the XDG folder, as newsboat itself decides.
    QVERIFY(writeFile(home.filePath(QStringLiteral(".newsboat/urls")), "https://old.example.org/rss\n"));
    lists = findFeedLists(home.path(), config);
    QCOMPARE(lists.at(0).urls, QStringList { QStringLiteral("https://old.example.org/rss") });
}

// Runs the real reader, so the test checks a file that the reader wrote itself.
void TestFeeds::newsboatWritesItsList()
{
    const QString newsboat = QStandardPaths::findExecutable(QStringLiteral("newsboat"));
    if (newsboat.isEmpty())
        QSKIP("newsboat is not installed (tools/setup.sh installs it)");
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".config"));
    const QString opml = home.filePath(QStringLiteral("import.opml"));
    QVERIFY(writeFile(opml,
        "<?xml version=\"1.0\"?><opml version=\"1.0\"><head><title>t</title></head><body>"
        "<outline type=\"rss\" text=\"A\" xmlUrl=\"http://127.0.0.1:9/a.rss\"/>"
        "<outline type=\"rss\" text=\"B\" xmlUrl=\"http://127.0.0.1:9/b.atom\"/></body></opml>"));
    QProcess p;
    // HOME and both XDG folders point into the temporary home, so the reader writes there and not
    // into the user's own files.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    p.setProcessEnvironment(env);
    // Importing an OPML file is how newsboat writes its own urls file; it fetches nothing.
    p.start(newsboat, { QStringLiteral("-i"), opml });
    QVERIFY(p.waitForFinished(30000));
    // On failure the reader's standard error becomes the message of the check.
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QList<FeedList> lists = findFeedLists(home.path(), config);
    // The URLs must come back in the order of the outlines in the imported file.
    QCOMPARE(lists.size(), 1);
    QCOMPARE(lists.first().name, QStringLiteral("newsboat"));
    QCOMPARE(lists.first().urls,
        QStringList(
            { QStringLiteral("http://127.0.0.1:9/a.rss"), QStringLiteral("http://127.0.0.1:9/b.atom") }));
}

// Each row names a path on the test server, the expected outcome, and text the error must contain;
// an empty error text accepts any message.
void TestFeeds::fetch_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("error");
    QTest::newRow("ok") << QByteArray("/feed") << int(FetchResult::Outcome::Fresh) << QString();
    // The peer answers /moved with 301 to /feed; the fetch must follow it, and the result still
    // carries the URL first asked for.
    QTest::newRow("redirect") << QByteArray("/moved") << int(FetchResult::Outcome::Fresh) << QString();
    QTest::newRow("server error") << QByteArray("/broken") << int(FetchResult::Outcome::Failed)
                                  << QStringLiteral("the server answered 500");
    // The announced Content-Length of 2147483648 is far above the 1 MB limit set in fetch().
    QTest::newRow("announced 2 GB") << QByteArray("/huge") << int(FetchResult::Outcome::Failed)
                                    << QStringLiteral("larger than 1 MB");
    // The body never ends, so only the byte limit can stop the fetch.
    QTest::newRow("endless") << QByteArray("/endless") << int(FetchResult::Outcome::Failed)
                             << QStringLiteral("larger than 1 MB");
    // The peer holds its reply 10 s, far past the 300 ms idle timeout.
    QTest::newRow("slow") << QByteArray("/slow") << int(FetchResult::Outcome::Failed) << QString();
    // "closed" is no path: it selects a URL on port 1 of loopback, where the fetch must fail to
    // connect.
    QTest::newRow("nobody there") << QByteArray("closed") << int(FetchResult::Outcome::Failed) << QString();
}

void TestFeeds::fetch()
{
    QFETCH(QByteArray, path);
    // Paths not matched below get the reply's default fields.
    FeedPeer peer([](const FeedPeerRequest &req) {
        FeedPeerReply r;
        if (req.path == "/feed") {
            r.body = rss(item("Tide", "https://g.example.org/t"));
        } else if (req.path == "/moved") {
            r.status = 301;
            r.headers.append({ QByteArray("Location"), QByteArray("/feed") });
        } else if (req.path == "/broken") {
            r.status = 500;
        } else if (req.path == "/huge") {
            r.headers.append({ QByteArray("Content-Length"), QByteArray("2147483648") });
            r.noLength = true;
            r.body = "<rss>";
        } else if (req.path == "/endless") {
            r.endless = true;
            r.body = QByteArray(64 * 1024, 'x');
        } else if (req.path == "/slow") {
            r.holdMs = 10000;
        }
        return r;
    });
    FetchLimits limits;
    // These limits make every failure row end within the 5 s total, under the 8 s the spy waits.
    limits.maxBytes = 1024 * 1024;
    limits.idleTimeoutMs = 300;
    limits.totalTimeoutMs = 5000;
    FeedFetcher fetcher(limits, {});
    QSignalSpy spy(&fetcher, &FeedFetcher::fetched);
    const QString url = path == "closed" ? QStringLiteral("http://127.0.0.1:1/feed") : peer.url(path);
    fetcher.fetch({ url, {}, {} });
    QVERIFY(spy.wait(8000));
    // The fetched signal carries one FetchResult, held in a QVariant as its first argument.
    const auto r = spy.first().first().value<FetchResult>();
    QCOMPARE(r.url, url);
    QTEST(int(r.outcome), "outcome");
    QFETCH(QString, error);
    // contains with an empty QString is true, so rows without error text pass any message here.
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    // A fresh result must hold a body that parses to the one item served; any other outcome must
    // say why.
    if (r.outcome == FetchResult::Outcome::Fresh)
        QCOMPARE(parseFeedDocument(r.body).items.size(), 1);
    else
        QVERIFY(!r.error.isEmpty());
    // No fetch may still count as running once its result has been emitted.
    QCOMPARE(fetcher.running(), 0);
}

void TestFeeds::conditional()
{
    FeedPeer peer([](const FeedPeerRequest &req) {
        FeedPeerReply r;
        // Header names reach the handler in lower case; a request carrying the ETag handed out
        // before gets 304 and no body.
        if (req.headers.value("if-none-match") == "\"v1\"") {
            r.status = 304;
            return r;
        }
        r.headers.append({ QByteArray("ETag"), QByteArray("\"v1\"") });
        r.headers.append({ QByteArray("Last-Modified"), QByteArray("Mon, 07 Dec 2026 09:00:00 GMT") });
        r.body = rss(item("Tide", "https://g.example.org/t"));
        return r;
    });
    FeedFetcher fetcher({}, {});
    QSignalSpy spy(&fetcher, &FeedFetcher::fetched);
    fetcher.fetch({ peer.url("/f"), {}, {} });
    QVERIFY(spy.wait());
    const auto first = spy.takeFirst().first().value<FetchResult>();
    QCOMPARE(int(first.outcome), int(FetchResult::Outcome::Fresh));
    QCOMPARE(first.etag, QByteArray("\"v1\""));
    // The second fetch passes back the ETag and Last-Modified from the first result, so the peer
    // answers 304.
    fetcher.fetch({ peer.url("/f"), first.etag, first.lastModified });
    QVERIFY(spy.wait());
    QCOMPARE(
        int(spy.takeFirst().first().value<FetchResult>().outcome), int(FetchResult::Outcome::NotModified));
    // The Last-Modified value is sent back unchanged as If-Modified-Since.
    QCOMPARE(
        peer.requests.last().headers.value("if-modified-since"), QByteArray("Mon, 07 Dec 2026 09:00:00 GMT"));
    // Every request names the program in its User-Agent header.
    QVERIFY(peer.requests.last().headers.value("user-agent").startsWith("Trawlix/"));
}

void TestFeeds::keptInStep()
{
    // The peer captures body by reference, so each later assignment changes what /a serves from
    // then on.
    QByteArray body
        = rss(item("Lighthouse", "https://g.example.org/l") + item("Ferry", "https://g.example.org/f"));
    FeedPeer peer([&body](const FeedPeerRequest &req) {
        FeedPeerReply r;
        r.body = req.path == "/other" ? rss(item("Snow", "https://s.example.org/s"), "Weather") : body;
        return r;
    });
    QTemporaryDir state;
    SinkLog log;
    FeedFetcher fetcher({}, {});
    FeedTiming timing;
    timing.intervalMs = 0; // every tick asks again
    // With an hour between ticks, no timer tick falls inside the test; every round below starts
    // from setFeeds or refreshNow.
    timing.tickMs = 3600 * 1000;
    // Held in a unique_ptr so it can be destroyed and built again over the same state folder, as
    // on a restart.
    auto sources = std::make_unique<FeedSources>(state.path(), log.sink(), &fetcher, timing);
    QSignalSpy idle(sources.get(), &FeedSources::idle);
    const QString a = peer.url("/a");
    sources->setFeeds({ { a, QStringLiteral("newsboat") }, { peer.url("/other"), QStringLiteral("Added") } });
    // idle is awaited as the end of a round, after which the sink must have received both feeds.
    QVERIFY(idle.wait());
    // feedSourceName turns a feed URL into the source name the sink receives.
    QCOMPARE(log.docs.value(feedSourceName(a)).size(), 2);
    QCOMPARE(log.docs.value(feedSourceName(a)).first().title, QStringLiteral("Lighthouse"));
    QCOMPARE(log.docs.value(feedSourceName(peer.url("/other"))).size(), 1);

    // An item gone from the feed stays for the retention time; a feed turned to garbage keeps
    // what it had and says why.
    body = rss(item("Ferry", "https://g.example.org/f"));
    sources->refreshNow();
    QVERIFY(idle.wait());
    // Lighthouse is gone from the feed but still handed over, kept for the retention time.
    QCOMPARE(log.docs.value(feedSourceName(a)).size(), 2);
    body = "<html>Gone fishing";
    // The hand-overs for /a are counted before the garbage round; an equal count after it shows a
    // failed parse hands nothing to the sink.
    const qsizetype calls = log.calls.count(feedSourceName(a));
    sources->refreshNow();
    QVERIFY(idle.wait());
    QCOMPARE(log.calls.count(feedSourceName(a)), calls);
    // One status per feed, /a first: it names the error, still counts the two kept items, and
    // keeps the group given to setFeeds.
    const QList<FeedStatus> status = sources->status();
    QCOMPARE(status.size(), 2);
    QVERIFY2(status.at(0).error.contains(QStringLiteral("not a feed")), qPrintable(status.at(0).error));
    QCOMPARE(status.at(0).items, 2);
    QCOMPARE(status.at(0).group, QStringLiteral("newsboat"));

    // A feed dropped from the lists leaves the index and its state goes.
    const QString other = feedSourceName(peer.url("/other"));
    // Dropping /other hands its source an empty list and deletes its state file, leaving one file
    // for /a.
    sources->setFeeds({ { a, QStringLiteral("newsboat") } });
    QVERIFY(log.docs.contains(other));
    QVERIFY(log.docs.value(other).isEmpty());
    QCOMPARE(QDir(state.path()).entryList(QDir::Files).size(), 1);

    // What was kept survives a restart; with no retention the gone item leaves.
    body = rss(item("Ferry", "https://g.example.org/f"));
    // Zero retention is set before the new object is built from timing.
    timing.retentionMs = 0;
    // Assigning a new object destroys the old one first; the new one reads the state the old one
    // wrote.
    sources = std::make_unique<FeedSources>(state.path(), log.sink(), &fetcher, timing);
    QSignalSpy idle2(sources.get(), &FeedSources::idle);
    sources->setFeeds({ { a, QStringLiteral("newsboat") } });
    // Before any fetch finishes, the status already shows the two items read back from state.
    QCOMPARE(sources->status().first().items, 2);
    QVERIFY(idle2.wait());
    // With no retention the fetch drops Lighthouse, leaving only Ferry.
    QCOMPARE(log.docs.value(feedSourceName(a)).size(), 1);
    QCOMPARE(log.docs.value(feedSourceName(a)).first().title, QStringLiteral("Ferry"));
    // An empty list hands every source an empty list and removes all state, leaving the folder
    // empty.
    sources->setFeeds({});
    QVERIFY(log.docs.value(feedSourceName(a)).isEmpty());
    QVERIFY(QDir(state.path()).isEmpty());
}

// Thirty feeds whose replies are each held 100 ms show how many fetches run at once.
void TestFeeds::atMostEightAtOnce()
{
    FeedPeer peer([](const FeedPeerRequest &req) {
        FeedPeerReply r;
        r.holdMs = 100;
        r.body = rss(item("Item of " + req.path, "https://g.example.org" + req.path));
        return r;
    });
    QTemporaryDir state;
    SinkLog log;
    FeedFetcher fetcher({}, {});
    FeedSources sources(state.path(), log.sink(), &fetcher);
    QSignalSpy idle(&sources, &FeedSources::idle);
    QList<FeedSubscription> feeds;
    for (int i = 0; i < 30; ++i)
        feeds += { peer.url("/f" + QByteArray::number(i)), QStringLiteral("Added") };
    sources.setFeeds(feeds);
    // setFeeds starts eight fetches at once and holds the other 22 back.
    QCOMPARE(fetcher.running(), 8);
    QVERIFY(idle.wait(20000));
    QCOMPARE(log.docs.size(), 30);
    // The peak is exactly eight: the limit was reached and never passed.
    QCOMPARE(fetcher.peakRunning(), 8);
    // The peer's own count of open connections checks the same limit from the server side.
    QVERIFY(peer.peakConnections() <= 8);
}

// Three dated items are stored in an index and searched, to see the newest come first.
void TestFeeds::headlinesNewestFirst()
{
    QTemporaryDir dir;
    QString error;
    auto index
        = SearchIndex::open(dir.filePath(QStringLiteral("i.sqlite")), SearchIndex::Mode::ReadWrite, &error);
    QVERIFY2(index, qPrintable(error));
    const FeedParse p = parseFeedDocument(
        rss(item("Harbour old", "https://g.example.org/1", "Mon, 07 Dec 2026 09:00:00 GMT")
            + item("Harbour newest", "https://g.example.org/3", "Wed, 09 Dec 2026 09:00:00 GMT")
            + item("Harbour middle", "https://g.example.org/2", "Tue, 08 Dec 2026 09:00:00 GMT")));
    // replaceSource stores the items of one feed under its source name and the feed kind.
    QVERIFY(index->replaceSource(feedSourceName(QStringLiteral("https://g.example.org/rss")),
        QString::fromLatin1(kFeedKind), feedDocuments(p.link, p.items), {}, &error));
    // Both query types must find all three items; the order is checked only for "pc".
    for (const QByteArray &type : { QByteArray("pc"), QByteArray("n") }) {
        SearchQuery q;
        q.type = type;
        q.words = QStringLiteral("harbour");
        const SearchOutcome out = index->search(q, 10);
        QCOMPARE(out.results.size(), 3);
        if (type == "pc") {
            // The newest item comes first although it is second in the feed, and the oldest last.
            QCOMPARE(out.results.at(0).title, QStringLiteral("Harbour newest"));
            QCOMPARE(out.results.at(2).title, QStringLiteral("Harbour old"));
        }
    }
}

QTEST_GUILESS_MAIN(TestFeeds)
#include "tst_feeds.moc"
