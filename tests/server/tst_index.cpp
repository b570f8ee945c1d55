// Importers and the search rules of the index, on a small fixture index.
#include "fixtureindex.h"
#include "server/importers.h"
#include "server/searchindex.h"
#include "server/searchquery.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace server;

namespace {

// Writes a CSV file and imports it as that file's source; empty, or why it failed.
QString importCsv(SearchIndex &index, const QString &path, const QByteArray &text)
{
    // Truncate lets a second call on the same path replace what the file held, and a short write
    // counts as failure, so an empty return means the file now holds exactly text.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return QStringLiteral("cannot write ") + path;
    // Closing flushes QFile's buffer before importSource reads the file back by path.
    f.close();
    // importSource picks the parser from the path and the contents; its kind and docs go unchanged
    // to replaceSource, which gets no progress callback.
    const ImportResult r = importSource(path);
    if (!r.error.isEmpty())
        return r.error;
    QString error;
    // The source is keyed by its path, so importing the same path again replaces its documents
    // (rankingFollowsChanges relies on this); success returns an empty string.
    return index.replaceSource(path, r.kind, r.docs, {}, &error) ? QString() : error;
}

} // namespace

// One fixture index is built in initTestCase and opened read-only for the data-driven search
// tests. Tests that write build their own index in a temporary directory, so the shared one stays
// as built.
class TestIndex : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before any other slot; if a check here fails, the remaining slots do not
    // run.
    void initTestCase();
    // Each slot ending in _data adds rows that QtTest feeds one by one to the slot of the same
    // name without the suffix.
    void search_data();
    void search();
    void mostPopular();
    void people_data();
    void people();
    void syntaxIsSearchedNotRun_data();
    void syntaxIsSearchedNotRun();
    void debianPackages();
    void feedsAndCards();
    void csvFormat();
    void detect_data();
    void detect();
    void reimportReplaces();
    void olderIndexIsMigrated();
    void compressedList();
    void rankingPlansAgree_data();
    void rankingPlansAgree();
    void rankingFollowsChanges();
    void ownPagesPlansAgree_data();
    void ownPagesPlansAgree();
    void searchesOverTheirBudgetLeaveNoTransaction();

private:
    // Decodes a raw query and returns the result titles in the index's order. A decoding error or
    // a failed search comes back as one entry starting "error: " or "failed: ", so it fails any
    // comparison against real titles instead of passing as an empty list.
    QStringList titles(const QByteArray &rawQuery, int limit = 50);

    // Holds the fixture database file. Members are destroyed in reverse order, so m_index closes
    // before this directory is removed.
    QTemporaryDir m_dir;
    // Read-only handle on the fixture, shared by the search tests; rankingPlansAgree changes only
    // its plan.
    std::unique_ptr<SearchIndex> m_index;
};

void TestIndex::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The database lives in the temporary directory, so every run builds a fresh fixture.
    const QString db = m_dir.filePath(QStringLiteral("index.sqlite"));
    QVERIFY(buildFixtureIndex(db));
    QString error;
    // open returns null on failure and puts the reason in error, which QVERIFY2 prints.
    m_index = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
    QVERIFY2(m_index, qPrintable(error));
}

QStringList TestIndex::titles(const QByteArray &rawQuery, int limit)
{
    const DecodedQuery d = decodeSearchQuery(rawQuery);
    if (!d.error.isEmpty())
        return {QStringLiteral("error: ") + d.error};
    const SearchOutcome o = m_index->search(d.query, limit);
    if (!o.ok)
        return {QStringLiteral("failed: ") + o.error};
    QStringList t;
    for (const ResultRecord &r : o.results)
        t += r.title;
    return t;
}

void TestIndex::search_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("expected"); // in any order
    // t=s with both words finds the text editor too, while the o=p phrase row below drops it.
    QTest::newRow("all words") << QByteArray("t=s&s=image+editor")
                               << QStringList{"pixelpaint", "bigdraw", "drawfan", "editor-of-text"};
    QTest::newRow("exact phrase") << QByteArray("t=w&s=image+editor&o=p")
                                  << QStringList{"pixelpaint", "bigdraw", "drawfan"};
    QTest::newRow("any word") << QByteArray("t=w&s=lighthouse+ferry&o=o")
                              << QStringList{"Lighthouse keeper retires after forty years",
                                             "Ferry timetable changes for winter"};
    // With o=a every word must appear, and no fixture document holds both words, so the result is
    // empty, unlike the o=o row above.
    QTest::newRow("all words need every word") << QByteArray("t=w&s=lighthouse+ferry&o=a") << QStringList();
    // The plural query finds the singular title, so words are matched by stem, not spelling.
    QTest::newRow("stemming finds plurals") << QByteArray("t=w&s=lighthouses&o=a")
                                            << QStringList{"Lighthouse keeper retires after forty years"};
    // Under t=w the FAQ, the posting and the feed headline are all found; the next two rows narrow
    // this to postings with headlines, and to FAQs only.
    QTest::newRow("web covers every public kind")
        << QByteArray("t=w&s=harbour&o=a")
        << QStringList{"Harbour FAQ", "Harbour posting", "Harbour headline"};
    QTest::newRow("news postings include feed articles")
        << QByteArray("t=n&o=a&s=harbour") << QStringList{"Harbour posting", "Harbour headline"};
    QTest::newRow("FAQs only") << QByteArray("t=f&o=o&s=harbour") << QStringList{"Harbour FAQ"};
    QTest::newRow("headlines") << QByteArray("t=pc&s=snow") << QStringList{"Snow expected in the valley"};
    QTest::newRow("stocks") << QByteArray("t=q&s=ACME") << QStringList{"ACME Corporation (ACME)"};
    QTest::newRow("product reviews") << QByteArray("t=pr&s=kettle") << QStringList{"Kettle review: the Boil-o-matic"};
    QTest::newRow("kids, both letters imported") << QByteArray("t=y&s=for+kids")
                                                 << QStringList{"Dinosaurs for kids", "Space for kids"};
    // A platform-specific entry is found only under its own platform, and "Anywhere" under each;
    // without sp all three come back.
    QTest::newRow("platform filters platform documents") << QByteArray("t=s&sp=MS-WindowsNT&s=zip")
                                                         << QStringList{"ZipMaster NT", "ZipMaster Anywhere"};
    QTest::newRow("another platform") << QByteArray("t=s&sp=MS-Windows95&s=zip")
                                      << QStringList{"ZipMaster 95", "ZipMaster Anywhere"};
    QTest::newRow("no platform asked: all") << QByteArray("t=s&s=zip")
                                            << QStringList{"ZipMaster 95", "ZipMaster NT", "ZipMaster Anywhere"};
    QTest::newRow("packages carry no platform") << QByteArray("t=s&sp=Macintosh&s=pixel+art")
                                                << QStringList{"pixelpaint"};
    // Under t=w the sp value is ignored, so every ZipMaster entry is returned.
    QTest::newRow("platform is for software only") << QByteArray("t=w&sp=MS-WindowsNT&s=zip&o=a")
                                                   << QStringList{"ZipMaster 95", "ZipMaster NT", "ZipMaster Anywhere"};
    // Person cards are reached only through the t=p fields, never through a word search.
    QTest::newRow("people are not web pages") << QByteArray("t=w&s=Smith&o=a") << QStringList();
    QTest::newRow("nothing matches") << QByteArray("t=w&s=xylophone&o=a") << QStringList();
}

void TestIndex::search()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, expected);
    QStringList got = titles(query);
    // Sorting both sides makes the comparison ignore order; ranking is checked in mostPopular and
    // in the plan tests.
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
}

void TestIndex::mostPopular()
{
    // Both are in a metapackage; bigdraw is a graphical program, pixelpaint not.
    QCOMPARE(titles("t=s&o=zdsl&s=image+editor").mid(0, 2), (QStringList{"bigdraw", "pixelpaint"}));
    // The plugins are parts nobody asked for, whoever depends on what; unless asked for.
    QCOMPARE(titles("t=s&o=zdsl&s=image+editor").last(), QStringLiteral("drawfan"));
    // Adding the plug-ins words puts drawfan first even without o=zdsl.
    QCOMPARE(titles("t=s&s=image+editor+plug-ins").first(), QStringLiteral("drawfan"));
    // Among the three ZipMaster entries the NT one ranks first under o=zdsl.
    QCOMPARE(titles("t=s&o=zdsl&s=zip").first(), QStringLiteral("ZipMaster NT"));
    // By relevance alone (a web search) the title match comes first; a software search puts the
    // graphical program first.
    QCOMPARE(titles("t=w&s=editor&o=a").first(), QStringLiteral("editor-of-text"));
    QCOMPARE(titles("t=s&s=editor").first(), QStringLiteral("bigdraw"));
    // A package listed twice shows once, with its later stanza.
    const SearchOutcome o = m_index->search(decodeSearchQuery("t=s&s=pixel+art").query, 10);
    QCOMPARE(o.results.size(), 1);
    QCOMPARE(o.results.first().paragraphs.first(), QStringLiteral("simple image editor for pixel art (updated)"));
    QCOMPARE(o.results.first().url, QStringLiteral("https://pixelpaint.example.org/"));
    // Without a homepage the package's page is the link.
    QCOMPARE(m_index->search(decodeSearchQuery("t=s&s=bigdraw").query, 1).results.first().url,
             QStringLiteral("https://packages.debian.org/bigdraw"));
    // A limit of 2 cuts the list even though more documents match "image".
    QCOMPARE(titles("t=s&s=image", 2).size(), 2);
}

void TestIndex::people_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("firstRow"); // paragraphs, then the link
    // Rows without o use the e-mail form (pl, pf, po); rows with o=s use the postal form, where pc
    // and ps take the place of po.
    QTest::newRow("e-mail: last name alone") << QByteArray("t=p&pl=smith&pf=&po=")
                                             << QStringList{"Ann Smith", "Bob Smith"}
                                             << QStringList{"Harbour Gazette", "ann.smith@gazette.example.org",
                                                            "mailto:ann.smith@gazette.example.org"};
    QTest::newRow("e-mail: first name narrows by its start")
        << QByteArray("t=p&pl=Smith&pf=bo&po=") << QStringList{"Bob Smith"}
        << QStringList{"Valley Weather", "bob@weather.example.org", "mailto:bob@weather.example.org"};
    QTest::newRow("e-mail: organisation narrows") << QByteArray("t=p&pl=Smith&pf=&po=gazette")
                                                  << QStringList{"Ann Smith"} << QStringList();
    QTest::newRow("e-mail: no such first name") << QByteArray("t=p&pl=Smith&pf=Zed&po=") << QStringList()
                                                << QStringList();
    // A partial last name matches nothing, unlike the first name, which matches by its start.
    QTest::newRow("last name is matched whole") << QByteArray("t=p&pl=Smi&pf=&po=") << QStringList() << QStringList();
    // Percent-encoded non-ASCII letters in another case still match the card, so case folding
    // covers more than ASCII.
    QTest::newRow("folded case beyond ASCII") << QByteArray("t=p&pl=M%C3%9CLLER&pf=j%C3%BC&po=")
                                              << QStringList{"Jürgen Müller"} << QStringList();
    QTest::newRow("postal: only cards with an address") << QByteArray("t=p&o=s&pl=Smith&pf=&pc=&ps=")
                                                        << QStringList{"Ann Smith", "Carla Smith"} << QStringList();
    // The expected first row is the organisation, the street, the city line and the country, then
    // a map search link made from the same address parts joined with commas.
    QTest::newRow("postal: city and state narrow")
        << QByteArray("t=p&o=s&pl=Smith&pf=&pc=san+jose&ps=ca") << QStringList{"Ann Smith"}
        << QStringList{"Harbour Gazette", "12 Pier Road", "San Jose, CA 95110", "USA",
                       "https://www.openstreetmap.org/search?query=12%20Pier%20Road,%20San%20Jose,%20CA%2095110,%20USA"};
    QTest::newRow("postal: state alone narrows") << QByteArray("t=p&o=s&pl=Smith&pf=&pc=&ps=OR")
                                                 << QStringList{"Carla Smith"} << QStringList();
    // %25 is an encoded percent sign; as an SQL LIKE pattern it would match any first name, so the
    // empty result shows it is matched literally.
    QTest::newRow("LIKE wildcards are literal") << QByteArray("t=p&pl=Smith&pf=%25&po=") << QStringList()
                                                << QStringList();
    QTest::newRow("LIKE wildcards in the organisation") << QByteArray("t=p&pl=Smith&pf=&po=_") << QStringList()
                                                        << QStringList();
}

void TestIndex::people()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, firstRow);
    const DecodedQuery d = decodeSearchQuery(query);
    // An empty error means the query decoded; unlike search(), the titles are compared in order,
    // not sorted.
    QCOMPARE(d.error, QString());
    const SearchOutcome o = m_index->search(d.query, 50);
    QVERIFY(o.ok);
    QStringList got;
    for (const ResultRecord &r : o.results)
        got += r.title;
    QCOMPARE(got, titles);
    // An empty firstRow skips the check of the first result's paragraphs and link.
    if (!firstRow.isEmpty())
        QCOMPARE(o.results.first().paragraphs + QStringList{o.results.first().url}, firstRow);
}

void TestIndex::syntaxIsSearchedNotRun_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("expected");
    // Each row holds text that would be operators to a full-text engine or to SQL; the expected
    // titles show it is matched only as words.
    QTest::newRow("quotes and NEAR") << QByteArray("t=w&s=%22and%22+NEAR(x&o=a")
                                     << QStringList{"Quotes \"and\" OR operators: NEAR(x y) title:z"};
    QTest::newRow("OR is a word, not an operator") << QByteArray("t=w&s=tide+OR+xylophone&o=o")
                                                   << QStringList{"Tide tables for the north coast",
                                                                  "Quotes \"and\" OR operators: NEAR(x y) title:z"};
    QTest::newRow("a column filter is text") << QByteArray("t=w&s=title:z&o=a")
                                             << QStringList{"Quotes \"and\" OR operators: NEAR(x y) title:z"};
    // The empty result shows the star does not expand "ti" to longer words such as "tide".
    QTest::newRow("a prefix star is text") << QByteArray("t=w&s=ti*&o=a") << QStringList();
    // An unclosed quote under o=p still finds the title instead of failing the query.
    QTest::newRow("an unbalanced quote") << QByteArray("t=w&s=%22tide&o=p")
                                         << QStringList{"Tide tables for the north coast"};
    QTest::newRow("SQL is text") << QByteArray("t=w&s=Robert%27)%3B+DROP+TABLE+docs%3B--&o=a")
                                 << QStringList{"Robert'); DROP TABLE docs;--"};
    QTest::newRow("only punctuation") << QByteArray("t=w&s=%22+*+(&o=a") << QStringList();
}

void TestIndex::syntaxIsSearchedNotRun()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, expected);
    QStringList got = titles(query);
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
    // This runs after every row, so a row that changed the stored data fails at once.
    QVERIFY(m_index->documentCount() > 20); // still there
}

void TestIndex::debianPackages()
{
    // TRAWLIX_TEST_DATA is a directory path the build defines.
    QFile f(QStringLiteral(TRAWLIX_TEST_DATA "/server/packages.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const ImportResult r = parseDebianPackages(f.readAll());
    QCOMPARE(r.error, QString());
    QCOMPARE(r.docs.size(), 8); // pixelpaint twice: one document
    const Document &pixel = r.docs.first();
    QCOMPARE(pixel.type, QByteArray("s"));
    QCOMPARE(pixel.title, QStringLiteral("pixelpaint"));
    QCOMPARE(pixel.role, PackageRole::Program);
    // Popularity: a metapackage counts 4, a graphical program 1, plugins and libraries nothing.
    QCOMPARE(pixel.popularity, 4.0);
    for (const Document &d : r.docs) {
        if (d.title == QLatin1String("bigdraw")) {
            QCOMPARE(d.popularity, 4.0);
            QCOMPARE(d.role, PackageRole::Application);
            // The keywords check prints the actual keywords when it fails.
            QVERIFY2(d.keywords.contains(QLatin1String("editor image")), qPrintable(d.keywords));
        }
        if (d.title == QLatin1String("libpixel1")) {
            QCOMPARE(d.popularity, 1.0);
            QCOMPARE(d.role, PackageRole::Library);
            // The trailing digit of libpixel1 is dropped from nameKey.
            QCOMPARE(d.nameKey, QStringLiteral("libpixel"));
        }
        if (d.title == QLatin1String("drawfan")) {
            QCOMPARE(d.popularity, 4.0);
            QCOMPARE(d.role, PackageRole::Plugin);
        }
        if (d.title == QLatin1String("drawfan3"))
            QVERIFY(d.description.endsWith(QLatin1String("section graphics")));
    }
    // dpkg-query output in the same form.
    const ImportResult q = parseDebianPackages("Package: a\nDescription: first\n\nPackage: b\nVersion: 1\n"
                                               "Homepage: ftp://odd.example.org/\nDescription: second");
    QCOMPARE(q.docs.size(), 2);
    // The ftp homepage is not used as the link; the package's own page is used instead, as for
    // bigdraw in mostPopular.
    QCOMPARE(q.docs.at(1).url, QStringLiteral("https://packages.debian.org/b"));
    // Text without any stanza is an error, not an empty list.
    QVERIFY(!parseDebianPackages("no stanzas here").error.isEmpty());
}

void TestIndex::feedsAndCards()
{
    QFile rss(QStringLiteral(TRAWLIX_TEST_DATA "/server/feed.rss"));
    QVERIFY(rss.open(QIODevice::ReadOnly));
    const ImportResult r = parseFeed(rss.readAll());
    QCOMPARE(r.docs.size(), 2);
    // Feed items get type "pc", the type the headlines row of search_data queries.
    QCOMPARE(r.docs.at(0).type, QByteArray("pc"));
    QCOMPARE(r.docs.at(0).url, QStringLiteral("https://gazette.example.org/lighthouse"));
    // The description is the item's text and its date, joined by a newline.
    QCOMPARE(r.docs.at(0).description,
             QStringLiteral("The lighthouse on the north pier gets a new keeper.\nMon, 07 Dec 2026 09:00:00 GMT"));

    QFile atom(QStringLiteral(TRAWLIX_TEST_DATA "/server/feed.atom"));
    QVERIFY(atom.open(QIODevice::ReadOnly));
    const ImportResult a = parseFeed(atom.readAll());
    QCOMPARE(a.docs.size(), 1);
    QCOMPARE(a.docs.at(0).url, QStringLiteral("https://weather.example.org/snow"));
    // Input that is not XML is reported as an error.
    QVERIFY(!parseFeed("not xml at all").error.isEmpty());

    QFile vcf(QStringLiteral(TRAWLIX_TEST_DATA "/server/people.vcf"));
    QVERIFY(vcf.open(QIODevice::ReadOnly));
    const ImportResult v = parseVCards(vcf.readAll());
    QCOMPARE(v.docs.size(), 4);
    QCOMPARE(v.skipped, 1); // a card without any name
    QCOMPARE(v.docs.at(0).org, QStringLiteral("Harbour Gazette"));
    QCOMPARE(v.docs.at(0).city, QStringLiteral("San Jose"));
    // The fourth card keeps its non-ASCII last name intact.
    QCOMPARE(v.docs.at(3).lastName, QStringLiteral("Müller"));
}

void TestIndex::csvFormat()
{
    QFile f(QStringLiteral(TRAWLIX_TEST_DATA "/server/docs.csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const ImportResult r = parseCsv(f.readAll());
    QCOMPARE(r.skipped, 2); // unknown type letter, no title
    QCOMPARE(r.docs.size(), 15);
    // A single field can hold a newline.
    QCOMPARE(r.docs.at(0).description, QStringLiteral("High and low water, every day.\nPrintable tables."));
    // Quotes and operator words in a title survive parsing; syntaxIsSearchedNotRun searches for
    // this very title.
    QCOMPARE(r.docs.at(1).title, QStringLiteral("Quotes \"and\" OR operators: NEAR(x y) title:z"));
    QCOMPARE(r.docs.at(5).platform, QStringLiteral("MS-Windows95"));
    QCOMPARE(r.docs.at(6).popularity, 9.0);
    QCOMPARE(r.docs.at(11).type, QByteArray("y"));
    // The sample shipped with the server is in this format and imports completely.
    QFile sample(QStringLiteral(TRAWLIX_SOURCE_DIR "/server/sample/trawlix-sample.csv"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const ImportResult s = parseCsv(sample.readAll());
    QCOMPARE(s.skipped, 0);
    QVERIFY(s.docs.size() >= 20);
}

void TestIndex::detect_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("format");
    // Rows are chosen so that contents decide where the name gives no hint: a .txt file with feed
    // or card text is detected by that text, and "csv by name" needs only the extension, in upper
    // case.
    QTest::newRow("apt list") << QStringLiteral("x_main_binary-amd64_Packages") << QByteArray("Package: a\n")
                              << int(SourceFormat::DebianPackages);
    QTest::newRow("dpkg-query output") << QStringLiteral("installed.txt") << QByteArray("Package: a\nVersion: 1\n")
                                       << int(SourceFormat::DebianPackages);
    QTest::newRow("rss by content") << QStringLiteral("news.txt") << QByteArray("<?xml?><rss version=\"2.0\">")
                                    << int(SourceFormat::Feed);
    QTest::newRow("atom by content") << QStringLiteral("a") << QByteArray("<feed xmlns=\"x\">") << int(SourceFormat::Feed);
    QTest::newRow("vcard") << QStringLiteral("a.txt") << QByteArray("BEGIN:VCARD\r\n") << int(SourceFormat::VCard);
    QTest::newRow("csv by name") << QStringLiteral("a.CSV") << QByteArray("w,a,b,c\n") << int(SourceFormat::Csv);
    // The literal is split in two because a \x escape takes every hex digit that follows, and E
    // and F are hex digits.
    QTest::newRow("unknown") << QStringLiteral("a.bin") << QByteArray("\x7f" "ELF") << int(SourceFormat::Unknown);
}

void TestIndex::detect()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, head);
    QFETCH(int, format);
    // The format is compared as int because the data column stores it as int.
    QCOMPARE(int(detectFormat(name, head)), format);
}

void TestIndex::reimportReplaces()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("mine.csv"));
    auto write = [&](const QByteArray &text) {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    QString error;
    // A new, empty index opened read-write so it can take imports.
    auto index = SearchIndex::open(dir.filePath(QStringLiteral("i.sqlite")), SearchIndex::Mode::ReadWrite, &error);
    QVERIFY(index);
    auto import = [&]() {
        const ImportResult r = importSource(csv);
        QVERIFY(r.error.isEmpty());
        // Starts at -1 so the check below fails if the callback never ran.
        qint64 lastDone = -1;
        // The callback receives the number done and a total; only the last done value is kept.
        QVERIFY(index->replaceSource(csv, r.kind, r.docs, [&](qint64 done, qint64) { lastDone = done; }, &error));
        // Progress must end at the document count.
        QCOMPARE(lastDone, qint64(r.docs.size()));
    };
    write("w,Alpha page,https://a.example.org/,first\nw,Beta page,https://b.example.org/,second\n");
    import();
    QCOMPARE(index->documentCount(), 2);
    // Same path, new contents: the next import replaces this source rather than adding a second
    // one.
    write("w,Gamma page,https://c.example.org/,third\n");
    import();
    // One document, not three, so the two earlier documents were removed.
    QCOMPARE(index->documentCount(), 1);
    // Still a single source, named by the file path.
    QCOMPARE(index->sources(), QStringList{csv});
    SearchQuery q = decodeSearchQuery("t=w&s=page&o=a").query;
    QCOMPARE(index->search(q, 10).results.size(), 1);
    QCOMPARE(index->search(q, 10).results.first().title, QStringLiteral("Gamma page"));
    // The full-text table follows: the old words are gone.
    QCOMPARE(index->search(decodeSearchQuery("t=w&s=alpha&o=a").query, 10).results.size(), 0);
}

// An index of the first version, as an older server left it: documents without a role or
// relevance factors.
void TestIndex::olderIndexIsMigrated()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("old.sqlite"));
    {
        sqlite3 *h = nullptr;
        // Opened with raw sqlite3, not SearchIndex, to lay down an old schema by hand.
        QCOMPARE(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
        // user_version 1 marks the old schema. libgimp2.0 is given ten times gimp's popularity,
        // yet both queries below expect gimp first.
        const char *old = R"SQL(
CREATE TABLE sources(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, kind TEXT NOT NULL,
  imported TEXT NOT NULL, documents INTEGER NOT NULL DEFAULT 0);
CREATE TABLE docs(id INTEGER PRIMARY KEY, source INTEGER NOT NULL, type TEXT NOT NULL, title TEXT NOT NULL,
  description TEXT NOT NULL, keywords TEXT NOT NULL, url TEXT NOT NULL, platform TEXT NOT NULL,
  popularity REAL NOT NULL, last_key TEXT, first_key TEXT, org_key TEXT, city_key TEXT, state_key TEXT,
  org TEXT, email TEXT, address TEXT);
CREATE VIRTUAL TABLE docs_fts USING fts5(title, description, keywords, content='docs', content_rowid='id',
  tokenize='porter unicode61 remove_diacritics 2');
CREATE TRIGGER docs_ai AFTER INSERT ON docs WHEN new.type <> 'p' BEGIN
  INSERT INTO docs_fts(rowid, title, description, keywords) VALUES (new.id, new.title, new.description, new.keywords);
END;
INSERT INTO sources VALUES (1, '/old/list', 'debian', '2026-01-01', 2);
INSERT INTO docs(source, type, title, description, keywords, url, platform, popularity)
  VALUES (1, 's', 'gimp', 'image editor', '', 'https://www.gimp.org/', '', 3),
         (1, 's', 'libgimp2.0', 'image editor library', '', 'https://www.gimp.org/', '', 30);
PRAGMA user_version=1;
)SQL";
        // sqlite3_exec runs every statement in the string; any failure fails the test.
        QCOMPARE(sqlite3_exec(h, old, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed so that SearchIndex is the only connection on the file afterwards.
        sqlite3_close(h);
    }
    // Read-only, it cannot be brought up to date: it says what to do.
    QString error;
    // A read-only open refuses the old schema, and its error must mention the older version.
    QVERIFY(!SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error));
    QVERIFY2(error.contains(QLatin1String("older version")), qPrintable(error));
    // The writer brings it up to date; its documents are found as before until imported again.
    QVERIFY2(SearchIndex::open(db, SearchIndex::Mode::ReadWrite, &error), qPrintable(error));
    auto index = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
    QVERIFY2(index, qPrintable(error));
    for (const char *q : { "t=s&s=image+editor", "t=s&o=zdsl&s=image+editor" }) {
        // Both plans must return the same two titles in the same order.
        for (const auto plan : { SearchIndex::Plan::Ranked, SearchIndex::Plan::Exhaustive }) {
            index->setPlan(plan);
            QStringList got;
            for (const ResultRecord &r : index->search(decodeSearchQuery(q).query, 10).results)
                got += r.title;
            QCOMPARE(got, (QStringList { "gimp", "libgimp2.0" }));
        }
    }
}

void TestIndex::compressedList()
{
    // Without the lz4 tool the test is reported as skipped, not failed.
    if (QStandardPaths::findExecutable(QStringLiteral("lz4")).isEmpty())
        QSKIP("lz4 is not installed");
    QTemporaryDir dir;
    const QString packed = dir.filePath(QStringLiteral("test_Packages.lz4"));
    // execute returns the exit code; 0 means the list was compressed, quietly, into packed.
    QCOMPARE(QProcess::execute(QStringLiteral("lz4"),
                               {QStringLiteral("-q"), QStringLiteral(TRAWLIX_TEST_DATA "/server/packages.txt"), packed}),
             0);
    // Given the compressed file, importSource yields the same 8 documents that debianPackages
    // parses from the plain list.
    const ImportResult r = importSource(packed);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.docs.size(), 8);
    // A path that does not exist gives an error.
    QVERIFY(!importSource(dir.filePath(QStringLiteral("missing.csv"))).error.isEmpty());
}

void TestIndex::rankingPlansAgree_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("limit");
    // Ties (the same words in several documents), the same package from two sources, popularity
    // ties, platforms, every word mode, type filters, and limits that cut through ties.
    for (const char *q : {"t=s&s=zip", "t=s&sp=MS-Windows95&s=zip", "t=s&sp=MS-WindowsNT&s=archive+tool",
                          "t=s&o=zdsl&s=zip", "t=s&o=zdsl&s=image", "t=s&o=zdsl&sp=MS-Windows95&s=editor",
                          "t=s&s=image+editor", "t=s&s=pixel+art", "t=w&s=image+editor&o=o", "t=w&s=image+editor&o=p",
                          "t=w&s=harbour&o=o", "t=n&s=harbour", "t=pc&s=harbour", "t=f&s=harbour",
                          "t=w&s=the+of+for&o=o", "t=s&s=plug-ins", "t=y&s=kids", "t=w&s=nothing+like+this"}) {
        // Limits 1 to 3 can fall inside a group of tied results, where both plans must choose the
        // same documents; 50 compares the full lists.
        for (int limit : {1, 2, 3, 50})
            QTest::addRow("%s %d", q, limit) << QByteArray(q) << limit;
    }
}

void TestIndex::rankingPlansAgree()
{
    QFETCH(QByteArray, query);
    QFETCH(int, limit);
    const SearchQuery q = decodeSearchQuery(query).query;
    // The list starts with "ok" or the error, so a failure in one plan alone shows up. Each result
    // joins title, url and paragraphs, so order, links and text must all agree.
    auto list = [&](SearchIndex::Plan plan) {
        m_index->setPlan(plan);
        const SearchOutcome o = m_index->search(q, limit);
        QStringList out{o.ok ? QStringLiteral("ok") : o.error};
        for (const ResultRecord &r : o.results)
            out += r.title + QLatin1Char('|') + r.url + QLatin1Char('|') + r.paragraphs.join(QLatin1Char('/'));
        return out;
    };
    const QStringList exhaustive = list(SearchIndex::Plan::Exhaustive);
    const QStringList ranked = list(SearchIndex::Plan::Ranked);
    m_index->setPlan(SearchIndex::Plan::Ranked);
    QCOMPARE(ranked, exhaustive);
}

void TestIndex::rankingFollowsChanges()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("i.sqlite"));
    const QString csv = dir.filePath(QStringLiteral("mine.csv"));
    QString error;
    // The writer opens first and creates the database; the reader opens once both sources are in.
    auto writer = SearchIndex::open(db, SearchIndex::Mode::ReadWrite, &error);
    QVERIFY(writer);
    auto import = [&](const QByteArray &text) {
        const QString failure = importCsv(*writer, csv, text);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    };
    import("s,Short tool,https://a.example.org/,tool,,1\ns,Long tool with many words,https://b.example.org/,tool,,1\n");
    // A second source after it, so that importing the first again leaves a gap in the row ids.
    const QString other = importCsv(*writer, dir.filePath(QStringLiteral("other.csv")),
                                    "s,Spanner,https://e.example.org/,wrench,,3\n");
    QVERIFY2(other.isEmpty(), qPrintable(other));
    // A second connection, opened after both sources were imported.
    auto reader = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
    QVERIFY(reader);
    const SearchQuery q = decodeSearchQuery("t=s&o=zdsl&s=tool").query;
    auto titles = [&](SearchIndex &index) {
        QStringList t;
        for (const ResultRecord &r : index.search(q, 10).results)
            t += r.title;
        return t;
    };
    // With every other field equal, the shorter title ranks first.
    QCOMPARE(titles(*reader), (QStringList{"Short tool", "Long tool with many words"}));
    QCOMPARE(titles(*writer), (QStringList{"Short tool", "Long tool with many words"}));
    // Rows, lengths and popularity change under both the connection that wrote and another one.
    import("s,Other tool,https://c.example.org/,tool,,1\ns,Popular tool,https://d.example.org/,tool,,7\n");
    // Both connections see the new order without reopening, so anything they keep for ranking
    // follows the data.
    QCOMPARE(titles(*reader), (QStringList{"Popular tool", "Other tool"}));
    QCOMPARE(titles(*writer), (QStringList{"Popular tool", "Other tool"}));
}

void TestIndex::ownPagesPlansAgree_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("limit");
    // A word in every page, in a few pages, in the pages ranked 0 only, in the packages only,
    // one whose pages tie in rank (the score decides), and the own pages alone ("own").
    for (const char *q : { "t=w&s=harbour", "t=w&s=lighthouse", "t=w&s=unranked", "t=w&s=ferry", "t=w&s=tide",
             "t=w&s=harbour+tide&o=o", "t=w&s=tide own" }) {
        // A limit of 1 or 10 is far below the 10,000 pages, so the ranked plan must stop at the
        // same cut as the exhaustive one.
        for (int limit : { 1, 10, 50 })
            QTest::addRow("%s %d", q, limit) << QByteArray(q) << limit;
    }
}

// Many of the user's own pages (more than the ranking reads at once) beside other documents.
void TestIndex::ownPagesPlansAgree()
{
    QFETCH(QByteArray, query);
    QFETCH(int, limit);
    // Static, so the large index is built on the first row only, reused by every later row, and
    // kept until the program ends.
    static QTemporaryDir dir;
    static std::unique_ptr<SearchIndex> index;
    // If a check fails while building, the function returns before index is set, and the next row
    // builds again.
    if (!index) {
        const QString db = dir.filePath(QStringLiteral("own.sqlite"));
        QString error;
        auto writer = SearchIndex::open(db, SearchIndex::Mode::ReadWrite, &error);
        QVERIFY2(writer, qPrintable(error));
        QList<Document> packages;
        // 300 documents, each with ferry and harbour in the title; tide is repeated 1 to 5 times
        // by i % 5, so the word's frequency varies.
        for (int i = 0; i < 300; ++i) {
            Document d;
            d.type = "s";
            d.title = QStringLiteral("package%1 ferry harbour").arg(i);
            d.description = QString(QStringLiteral("tide ")).repeated(1 + i % 5);
            d.url = QStringLiteral("https://p%1.example.org/").arg(i);
            packages += d;
        }
        QVERIFY(writer->replaceSource(
            QStringLiteral("/lists/one"), QStringLiteral("debian"), packages, {}, &error));
        for (int source = 0; source < 2; ++source) {
            QList<Document> pages;
            // 5000 pages per source, 10,000 in all. Every 997th page adds lighthouse (i = 0, 997,
            // …, 4985: six per source), and every third has tide twice.
            for (int i = 0; i < 5000; ++i) {
                Document d;
                d.type = "wu";
                // The second source's titles are shorter: its pages score better in a tie.
                d.title = (source == 0 ? QStringLiteral("Page %1 about the harbour")
                                       : QStringLiteral("Page %1 harbour"))
                              .arg(i)
                    + (i % 997 == 0 ? QStringLiteral(" lighthouse") : QString())
                    + (i % 3 == 0 ? QStringLiteral(" tide tide") : QString());
                d.description = QStringLiteral("visited\nhttps://s%1.example.org/%2").arg(source).arg(i);
                d.url = QStringLiteral("https://s%1.example.org/%2").arg(source).arg(i);
                // Ties in rank, a few unranked pages, and the rest spread out.
                d.popularity = i % 4 == 0 ? 2000.0 + i % 7 : i % 101 == 0 ? 0.0 : 1.0 + i * 0.37;
                // This test is separate from the one above, so pages 0 and 404 carry "unranked"
                // while their popularity is 2000 or more.
                if (i % 101 == 0)
                    d.title += QStringLiteral(" unranked");
                pages += d;
            }
            // Each source has its own name, so the second import adds pages rather than replacing
            // the first set.
            QVERIFY(writer->replaceSource(
                QStringLiteral("live:own%1").arg(source), QStringLiteral("firefox"), pages, {}, &error));
        }
        // Searches use a read-only connection, like the shared fixture.
        index = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
        QVERIFY2(index, qPrintable(error));
    }
    const bool ownOnly = query.endsWith(" own");
    // chopped(4) removes the four characters of " own" before decoding.
    SearchQuery q = decodeSearchQuery(ownOnly ? query.chopped(4) : query).query;
    q.ownOnly = ownOnly;
    auto list = [&](SearchIndex::Plan plan) {
        index->setPlan(plan);
        const SearchOutcome o = index->search(q, limit);
        QStringList out { o.ok ? QStringLiteral("ok") : o.error };
        for (const ResultRecord &r : o.results)
            out += r.title + QLatin1Char('|') + r.url;
        return out;
    };
    const QStringList exhaustive = list(SearchIndex::Plan::Exhaustive);
    QCOMPARE(list(SearchIndex::Plan::Ranked), exhaustive);
    // More than the "ok" entry, so a row cannot pass with both plans returning nothing.
    QVERIFY(exhaustive.size() > 1);
}

// A search stopped by its time budget must still end its read transaction: a connection left
// inside one sorts every later search in SQL (several times slower) and can no longer write.
void TestIndex::searchesOverTheirBudgetLeaveNoTransaction()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("i.sqlite"));
    QVERIFY(buildFixtureIndex(db));
    QString error;
    // A copy of the fixture, opened read-write so this test can import at its end without touching
    // the shared index.
    auto index = SearchIndex::open(db, SearchIndex::Mode::ReadWrite, &error);
    QVERIFY2(index, qPrintable(error));
    // busy stays 1 for all 3000 searches, each called with a third argument of 1; the many rounds
    // give the time check many chances to land at different points in a search.
    std::atomic<int> busy{1};
    index->setYielding(&busy);
    const SearchQuery q = decodeSearchQuery("t=w&s=image+editor&o=o").query;
    // The statements are kept prepared, so sooner or later the time check falls inside the
    // transaction's end as well.
    for (int i = 0; i < 3000; ++i)
        index->search(q, 50, 1);
    // Yielding is turned off before the searches that must succeed.
    index->setYielding(nullptr);
    // A search with no budget must still succeed after the cut-short ones.
    QVERIFY(index->search(q, 50).ok);

    // The import is the final check: it writes to the same connection, and any failure comes back
    // as text.
    const QString failure = importCsv(*index, dir.filePath(QStringLiteral("mine.csv")),
                                      "s,Short tool,https://a.example.org/,tool,,1\n");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// QTEST_GUILESS_MAIN provides main with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestIndex)
#include "tst_index.moc"
