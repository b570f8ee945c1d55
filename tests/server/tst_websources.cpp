// The user's own web pages: saved copies, Firefox and Chromium profiles, from fixtures of their
// formats (old and new schemas), with the hostile cases beside them.
#include "fixturefiles.h"
#include "downloader/savedpagerecord.h"
#include "server/browsersources.h"
#include "server/livesources.h"
#include "server/savedpages.h"
#include "server/searchindex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace server;

namespace {

// Returns the SHA-1 of a file's bytes, or the marker "missing" when the file can't be opened. Two
// hashes taken around a read then show whether that read changed the file.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// An SQLite database of the test; statements run one after another.
class Db
{
public:
    // The connection lives as long as the object, and sqlite3_close_v2 in the destructor releases
    // the file. This is why the tests build a database inside a block that ends before the reader
    // opens it.
    explicit Db(const QString &path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    ~Db() { sqlite3_close_v2(m_db); }
    // sqlite3_exec runs each statement of sql in turn and stops at the first error. SQLite's
    // message is logged and then freed, and the result is true only when every statement ran.
    bool run(const QByteArray &sql)
    {
        char *msg = nullptr;
        const bool ok = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &msg) == SQLITE_OK;
        if (!ok)
            qWarning() << msg;
        sqlite3_free(msg);
        return ok;
    }

private:
    sqlite3 *m_db = nullptr;
};

// places.sqlite as Firefox 3 to 61 kept it (no descriptions) and as newer ones do.
const char kOldPlaces[] = R"SQL(
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,
  visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,
  favicon_id INTEGER, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER);
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,
  position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,
  lastModified INTEGER);
)SQL";
// Both schemas have every column that placesRows() fills, so the same rows load into either one.
const char kNewPlaces[] = R"SQL(
CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL,
  frecency INTEGER NOT NULL, UNIQUE (prefix, host));
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,
  visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,
  frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER, guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL,
  url_hash INTEGER DEFAULT 0 NOT NULL, description TEXT, preview_image_url TEXT, site_name TEXT,
  origin_id INTEGER REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER,
  recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,
  position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,
  lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
)SQL";

// Gives microseconds since the Unix epoch for the moment `days` days before now. For days = 1 it
// takes 86,400,000 ms off the current time and multiplies the result by 1000.
qint64 usAgo(qint64 days)
{
    return (QDateTime::currentMSecsSinceEpoch() - days * 86400000LL) * 1000;
}

// Bookmark row 1 is a parent entry named menu. Row 2 hangs under it and points by fk at place 1
// with a title of its own, so the expected results show "My walrus bookmark" where the page's
// title "Knowledge base walrus" would be.
QByteArray placesRows()
{
    // A bookmark visited once long ago; a page visited often this week; one visited as often a
    // year ago; a hidden frame; a javascript: address.
    return "INSERT INTO moz_places(id, url, title, visit_count, hidden, last_visit_date) VALUES"
           " (1, 'http://kb.test/', 'Knowledge base walrus', 1, 0, "
        + QByteArray::number(usAgo(300))
        + "),"
          " (2, 'http://often.test/', 'Often walrus', 20, 0, "
        + QByteArray::number(usAgo(1))
        + "),"
          " (3, 'http://stale.test/', 'Stale walrus', 20, 0, "
        + QByteArray::number(usAgo(365))
        + "),"
          " (4, 'http://frame.test/', 'Hidden walrus', 5, 1, "
        + QByteArray::number(usAgo(1))
        + "),"
          " (5, 'javascript:alert(1)', 'Script walrus', 5, 0, "
        + QByteArray::number(usAgo(1))
        + ");"
          "INSERT INTO moz_bookmarks(id, type, fk, parent, title) VALUES (1, 2, NULL, 0, 'menu'),"
          " (2, 1, 1, 1, 'My walrus bookmark');";
}

// Keeps the order in which the reader returned its documents, so the comparisons also check that
// order.
QStringList titlesOf(const SourceRead &r)
{
    QStringList out;
    for (const Document &d : r.docs)
        out += d.title;
    return out;
}

} // namespace

class TestWebSources : public QObject
{
    Q_OBJECT

private slots:
    void pageText_data();
    void pageText();
    void firefoxSchemas_data();
    void firefoxSchemas();
    void firefoxLogNotYetCheckpointed();
    void firefoxHostileFiles_data();
    void firefoxHostileFiles();
    void firefoxProfilesFromIni();
    void chromiumProfile();
    void chromiumBookmarksNotJson();
    void ranking();
    void savedPagesLiveInTheIndex();
};

// Each row gives raw bytes, the expected title and the expected text. Runs of spaces collapse and
// ends are trimmed (" The  Walrus " gives "The Walrus"), and &amp; becomes &. Style, script and
// noscript content drops out, and unclosed tags still yield their words in order. A declared
// latin-1 charset turns the byte E9 into é, and empty input gives an empty title and empty text.
void TestWebSources::pageText_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray(
        "<html><head><title> The  Walrus </title></head><body><p>Tusks &amp; "
        "whiskers</p></body></html>")
                           << "The Walrus"
                           << "Tusks & whiskers";
    QTest::newRow("scripts and styles are not text")
        << QByteArray("<title>T</title><style>p{}</style><script>var "
                      "x='hidden';</script><p>shown</p><noscript>no</noscript>")
        << "T"
        << "shown";
    QTest::newRow("broken markup still reads")
        << QByteArray("<p>one<p>two</i><table><tr><td>three<td>four") << ""
        << "one two three four";
    QTest::newRow("latin-1 declared")
        << QByteArray("<meta charset=\"iso-8859-1\"><p>caf\xe9</p>") << "" << QStringLiteral("caf\u00e9");
    QTest::newRow("empty") << QByteArray() << ""
                           << "";
}

// QTEST compares each field with the column of the same name in the current row.
void TestWebSources::pageText()
{
    QFETCH(QByteArray, html);
    const HtmlText t = htmlText(html);
    QTEST(t.title, "title");
    QTEST(t.text, "text");
}

void TestWebSources::firefoxSchemas_data()
{
    QTest::addColumn<QByteArray>("schema");
    QTest::newRow("older, without descriptions") << QByteArray(kOldPlaces);
    QTest::newRow("newer, with origins and descriptions") << QByteArray(kNewPlaces);
}

// The database is written and closed in the inner block before the profile folder is read. The
// same checks run on both schemas, so the reader passes only if it manages with the columns both
// schemas share.
void TestWebSources::firefoxSchemas()
{
    QFETCH(QByteArray, schema);
    QTemporaryDir dir;
    {
        Db db(dir.filePath(QStringLiteral("places.sqlite")));
        QVERIFY(db.run(schema));
        QVERIFY(db.run(placesRows()));
    }
    const SourceRead r = readFirefoxProfile(dir.path(), QStringLiteral("Firefox"));
    QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
    // The bookmark first, then the history by rank; no hidden page, no script.
    QCOMPARE(titlesOf(r), (QStringList { "My walrus bookmark", "Often walrus", "Stale walrus" }));
    // The bookmark takes its address from the place it points at, gets the type "wu", and has a
    // description that starts with the label passed in. That description goes on with the place's
    // visit count: 1 gives "visited once", while the next document, with 20 visits, reads "visited
    // 20 times".
    QCOMPARE(r.docs.at(0).url, QStringLiteral("http://kb.test/"));
    QCOMPARE(r.docs.at(0).type, QByteArray("wu"));
    QVERIFY(r.docs.at(0).description.startsWith(QStringLiteral("Firefox bookmark, visited once")));
    QVERIFY(r.docs.at(1).description.startsWith(QStringLiteral("Firefox history, visited 20 times")));
    // Three visited pages are counted: the bookmarked page, Often and Stale, with the hidden page
    // and the javascript: address left out. Only two history documents appear, though, because the
    // bookmarked page shows up once, as the bookmark.
    QCOMPARE(r.counts,
        (QList<SourceCount> { { QStringLiteral("bookmarks"), 1 }, { QStringLiteral("visited pages"), 3 } }));
}

void TestWebSources::firefoxLogNotYetCheckpointed()
{
    QTemporaryDir dir;
    const QString places = dir.filePath(QStringLiteral("places.sqlite"));
    Db browser(places);
    // WAL mode with autocheckpoint 0 keeps the inserted rows in places.sqlite-wal and never copies
    // them into the main file. The connection stays open for the whole test.
    QVERIFY(browser.run("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"));
    QVERIFY(browser.run(kNewPlaces));
    QVERIFY(browser.run(placesRows()));
    // As the running browser holds it: the visits are in the log only, and a write is under way.
    QVERIFY(QFileInfo(places + QStringLiteral("-wal")).size() > 0);
    // BEGIN IMMEDIATE takes the write lock and the update stays uncommitted. The reader must
    // therefore read the committed rows while the lock is held, and "Often walrus" comes back
    // rather than "Half written".
    QVERIFY(browser.run("BEGIN IMMEDIATE; UPDATE moz_places SET title = 'Half written' WHERE id = 2;"));
    const QByteArray before = fileHash(places) + fileHash(places + QStringLiteral("-wal"));
    const SourceRead r = readFirefoxProfile(dir.path(), QStringLiteral("Firefox ESR"));
    QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
    QCOMPARE(titlesOf(r), (QStringList { "My walrus bookmark", "Often walrus", "Stale walrus" }));
    // Nothing of the browser's was written to.
    QCOMPARE(fileHash(places) + fileHash(places + QStringLiteral("-wal")), before);
    // Ends the open transaction before the Db closes.
    QVERIFY(browser.run("COMMIT"));
}

void TestWebSources::firefoxHostileFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("failure");
    // Nine thousand bytes made of an 18-byte pattern: 15 letters and spaces, then three control
    // bytes. Each expected failure carries SQLite's own message after the file name. An empty file
    // opens as an empty SQLite database, so that failure comes from the missing moz_bookmarks
    // table.
    QTest::newRow("not a database") << QByteArray("binary garbage \x01\x02\x03", 18).repeated(500)
                                    << "places.sqlite cannot be read: file is not a database";
    QTest::newRow("empty") << QByteArray() << "places.sqlite cannot be read: no such table: moz_bookmarks";
}

void TestWebSources::firefoxHostileFiles()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("places.sqlite")), bytes));
    QTEST(readFirefoxProfile(dir.path(), QStringLiteral("Firefox")).failure, "failure");

    // A database cut short reads as far as it goes or fails; it never brings the server down.
    QTemporaryDir cut;
    {
        Db db(cut.filePath(QStringLiteral("places.sqlite")));
        QVERIFY(db.run(kNewPlaces));
        QVERIFY(db.run(placesRows()));
    }
    QFile f(cut.filePath(QStringLiteral("places.sqlite")));
    // Halves a complete database written the same way. Depending on where the cut lands, SQLite
    // may report an error or still find some rows, so either outcome passes as long as no more
    // than the three documents of a full read come back.
    QVERIFY(f.resize(f.size() / 2));
    const SourceRead r = readFirefoxProfile(cut.path(), QStringLiteral("Firefox"));
    QVERIFY(!r.failure.isEmpty() || r.docs.size() <= 3);
}

void TestWebSources::firefoxProfilesFromIni()
{
    QTemporaryDir root;
    // Three profiles with relative paths: two real folders and "linked", a symbolic link to a
    // folder outside the root. The expected labels show "default-esr" read as an ESR default
    // profile and "work" as a named profile.
    QVERIFY(writeFile(root.filePath(QStringLiteral("profiles.ini")),
        "[Profile0]\nName=default-esr\nIsRelative=1\nPath=abc.default-esr\n\n"
        "[Profile1]\nName=work\nIsRelative=1\nPath=def.work\n\n"
        "[Profile2]\nName=linked\nIsRelative=1\nPath=linked\n"));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("abc.default-esr"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("def.work"))));
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), root.filePath(QStringLiteral("linked"))));
    FirefoxFinder finder({ root.path() });
    QStringList labels;
    // Each source found reports its label, and the comparison below also fixes the order of those
    // labels.
    for (const auto &s : finder.find({}))
        labels += s->label();
    // The link to elsewhere is skipped (with a line in the log).
    QCOMPARE(labels, (QStringList { "Firefox ESR, default profile", "Firefox, profile work" }));
}

void TestWebSources::chromiumProfile()
{
    QTemporaryDir root;
    const QString profile = root.filePath(QStringLiteral("Default"));
    // The bookmarks nest one folder deep under the bar. The javascript: entry is expected to be
    // dropped, leaving two bookmarks, and the empty "other" folder adds none.
    const QByteArray bookmarks = R"json({"version": 1, "roots": {
        "bookmark_bar": {"type": "folder", "name": "Bar", "children": [
            {"type": "url", "name": "Walrus facts", "url": "https://facts.test/"},
            {"type": "folder", "name": "Deeper", "children": [
                {"type": "url", "name": "Deep walrus", "url": "https://deep.test/"},
                {"type": "url", "name": "Walrus script", "url": "javascript:void(0)"}]}]},
        "other": {"type": "folder", "children": []}}})json";
    QVERIFY(writeFile(profile + QStringLiteral("/Bookmarks"), bookmarks));
    {
        // A recent Chromium's urls table; times count microseconds from 1601.
        Db db(profile + QStringLiteral("/History"));
        QVERIFY(db.run(
            "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR,"
            " visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL,"
            " last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL);"));
        // usAgo() counts from 1970, so adding the seconds between the two epochs, as microseconds,
        // moves two days ago onto the History file's clock.
        const QByteArray recent = QByteArray::number(usAgo(2) + 11644473600LL * 1000000LL);
        QVERIFY(db.run("INSERT INTO urls(url, title, visit_count, last_visit_time) VALUES"
                       " ('https://facts.test/', 'Walrus facts page', 3, "
            + recent
            + "),"
              " ('https://visited.test/', 'Visited walrus', 7, "
            + recent + ");"));
    }
    // Local State names the Default profile "Person 1", yet the label expected below is "Chromium,
    // default profile".
    const QByteArray state = R"({"profile": {"info_cache": {"Default": {"name": "Person 1"}}}})";
    QVERIFY(writeFile(root.filePath(QStringLiteral("Local State")), state));
    ChromiumFinder finder({ root.path() });
    const LiveSourceList found = finder.find({});
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found.front()->label(), QStringLiteral("Chromium, default profile"));
    const SourceRead r = found.front()->read();
    QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
    // facts.test is both bookmarked and in the history, so it appears once, as the bookmark
    // "Walrus facts" with the history's 3 visits in its description. The only history document is
    // the other address, which comes after both bookmarks; the order of the two bookmarks is left
    // open.
    QCOMPARE(titlesOf(r).mid(2), QStringList { "Visited walrus" });
    QVERIFY(titlesOf(r).mid(0, 2).contains(QStringLiteral("Walrus facts")));
    QVERIFY(titlesOf(r).mid(0, 2).contains(QStringLiteral("Deep walrus")));
    QCOMPARE(r.counts,
        (QList<SourceCount> { { QStringLiteral("bookmarks"), 2 }, { QStringLiteral("visited pages"), 2 } }));
    for (const Document &d : r.docs) {
        if (d.title == QLatin1String("Walrus facts"))
            QVERIFY(d.description.startsWith(QStringLiteral("Chromium bookmark, visited 3 times")));
    }
}

void TestWebSources::chromiumBookmarksNotJson()
{
    QTemporaryDir root;
    // The profile holds only a Bookmarks file, and it is not JSON, so the read returns a failure
    // that starts with the file's name.
    QVERIFY(writeFile(root.filePath(QStringLiteral("Default/Bookmarks")), "{ not json"));
    const SourceRead r
        = readChromiumProfile(root.filePath(QStringLiteral("Default")), QStringLiteral("Chromium"));
    QVERIFY(r.failure.startsWith(QStringLiteral("Bookmarks is not a bookmark file")));
}

void TestWebSources::ranking()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Bookmarks above every page of the history.
    QVERIFY(bookmarkRank(0, {}, now) > historyRank(100000, now, now));
    // More visits rank higher; so do more recent ones.
    QVERIFY(historyRank(10, now.addDays(-1), now) > historyRank(2, now.addDays(-1), now));
    QVERIFY(historyRank(5, now.addDays(-1), now) > historyRank(5, now.addDays(-200), now));
    QVERIFY(historyRank(1, {}, now) > 0);
}

void TestWebSources::savedPagesLiveInTheIndex()
{
    QTemporaryDir tmp;
    const QString downloads = tmp.filePath(QStringLiteral("Downloads/Trawlix"));
    const QString db = tmp.filePath(QStringLiteral("server/index.sqlite"));
    QVERIFY(QDir().mkpath(QFileInfo(db).absolutePath()));
    QVERIFY(writeFile(downloads + QStringLiteral("/walrus.test/index.html"),
        "<title>Walrus page</title><p>The walrus has tusks and whiskers.</p>"));
    // Records the copy's relative path, origin address and save time. The "Saved offline:"
    // paragraph checked below takes its address from this record.
    QVERIFY(downloader::recordSavedPage(downloads,
        { QStringLiteral("walrus.test/index.html"), QUrl(QStringLiteral("https://walrus.test/")),
            QDateTime::currentDateTimeUtc() }));
    // Hostile pages: too large, binary; a page still being fetched.
    QVERIFY(writeFile(downloads + QStringLiteral("/big.test/index.html"), QByteArray(17 * 1024 * 1024, 'a')));
    QVERIFY(writeFile(downloads + QStringLiteral("/bin.test/index.html"),
        QByteArray("\x7f"
                   "ELF\0\0\1tusks",
            12)));
    QVERIFY(writeFile(downloads + QStringLiteral("/.incomplete/x/tusks.html"), "<p>tusks</p>"));

    LiveSourcesOptions o;
    o.dbPath = db;
    o.settingsPath = tmp.filePath(QStringLiteral("config/sources.json"));
    // An hourly poll. The later waits of ten seconds can pass only if new and deleted files are
    // noticed without waiting for the next poll.
    o.pollSeconds = 3600;
    o.settleMs = 100;
    LiveSources live(o);
    live.addFinder(std::make_unique<SavedPagesFinder>([downloads] { return downloads; }));
    // The spy is set up before start(), so the first refreshed signal can't be missed; the wait
    // returns true once that signal fires.
    QSignalSpy done(&live, &LiveSources::refreshed);
    live.start();
    QVERIFY(done.wait(20000));

    // Opens the index afresh on every call so retries see later writes. An index that can't be
    // opened yields an empty list.
    auto search = [&db](const QString &words) {
        QString error;
        auto index = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
        SearchQuery q;
        q.type = "w";
        q.words = words;
        return index ? index->search(q, 10).results : QList<ResultRecord> {};
    };
    // Found by a word of its text, opened as the copy, described with where it came from.
    QList<ResultRecord> found = search(QStringLiteral("tusks"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).title, QStringLiteral("Walrus page"));
    QCOMPARE(QUrl(found.at(0).url).toLocalFile(),
        QFileInfo(downloads + QStringLiteral("/walrus.test/index.html")).absoluteFilePath());
    QCOMPARE(found.at(0).paragraphs.value(0), QStringLiteral("Saved offline: https://walrus.test/"));
    // The saved-pages finder is the only source, so it comes first in the report, and it counts
    // just the one recorded page.
    QCOMPARE(
        live.report().sources.value(0).counts, (QList<SourceCount> { { QStringLiteral("saved pages"), 1 } }));

    // A page the downloader puts in place is found within seconds; a deleted copy leaves.
    QVERIFY(
        writeFile(downloads + QStringLiteral("/seal.test/a/b.html"), "<title>Seal</title><p>flippers</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(search(QStringLiteral("flippers")).size(), 1, 10000);
    // "whiskers" appears only in the walrus page, so deleting that copy must empty the search.
    QVERIFY(QFile::remove(downloads + QStringLiteral("/walrus.test/index.html")));
    QTRY_COMPARE_WITH_TIMEOUT(search(QStringLiteral("whiskers")).size(), 0, 10000);
}

QTEST_GUILESS_MAIN(TestWebSources)
#include "tst_websources.moc"
