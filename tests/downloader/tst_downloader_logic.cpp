// The downloader's logic without a window or a network: the command line, the cache-site list as
// the gadget writes it, wget's arguments and environment, and the reading of wget's log.
#include "downloader/cachesitelist.h"
#include "downloader/commandline.h"
#include "downloader/pagelinks.h"
#include "downloader/wgetcommand.h"
#include "downloader/wgetlog.h"
#include "saved/cachesite.h"

#include <QTemporaryDir>
#include <QTest>

using namespace downloader;

class TestDownloaderLogic : public QObject
{
    Q_OBJECT
private slots:
    void startCommand_data();
    void startCommand();

    void gadgetListIsRead();
    void cacheSite_data();
    void cacheSite();
    void missingFile();

    void argumentsKeepAddressAndProxyOff();
    void proxy_data();
    void proxy();

    void log_data();
    void log();
    void progressWithinALine();

    void linkSavedPages_data();
    void linkSavedPages();
};

void TestDownloaderLogic::startCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("parallel"); // 0: not a start command

    QTest::newRow("the gadget's start") << QStringList({ "start,4" }) << 4;
    QTest::newRow("one at a time") << QStringList({ "start,1" }) << 1;
    QTest::newRow("two") << QStringList({ "start,2" }) << 2;
    QTest::newRow("the most") << QStringList({ "start,8" }) << 8;
    QTest::newRow("too many means 4") << QStringList({ "start,9" }) << 4;
    QTest::newRow("none means 4") << QStringList({ "start,0" }) << 4;
    QTest::newRow("negative means 4") << QStringList({ "start,-2" }) << 4;
    QTest::newRow("a word means 4") << QStringList({ "start,many" }) << 4;
    QTest::newRow("nothing after the comma means 4") << QStringList({ "start," }) << 4;
    QTest::newRow("surrounding blanks") << QStringList({ " start,3 " }) << 3;
    QTest::newRow("no arguments") << QStringList() << 0;
    QTest::newRow("no comma") << QStringList({ "start" }) << 0;
    QTest::newRow("another command") << QStringList({ "stop,4" }) << 0;
    QTest::newRow("two arguments") << QStringList({ "start,4", "more" }) << 0;
    QTest::newRow("split in two") << QStringList({ "start,", "4" }) << 0;
}

void TestDownloaderLogic::startCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, parallel);
    const std::optional<int> n = parseStartCommand(arguments);
    QCOMPARE(n.value_or(0), parallel);
    QVERIFY(usageText().startsWith(QLatin1String("Usage: trawlix-downloader start,N\n")));
}

// The list comes from the gadget's own writer: both sides read the same format.
void TestDownloaderLogic::gadgetListIsRead()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("Delivery/User")));
    const QString path = cacheSitePath(dir.path());
    QVERIFY(writeCacheSiteFile(path,
        { { "  http://example.com/a page  ", true }, { "http://unchecked.example/", false },
            { "https://example.org/b?x=1&y=2", true }, { "ftp://ftp.example.net/pub/f.txt", true },
            { "file:///etc/passwd", true }, { "javascript:alert(1)", true },
            { "http://user:secret@example.com/p", true } }));

    const CacheSiteList list = readCacheSiteFile(path);
    QCOMPARE(list.status, CacheSiteList::Status::Ok);
    QCOMPARE(list.entries.size(), 6);
    QCOMPARE(list.entries.at(0).text, QStringLiteral("http://example.com/a page"));
    QVERIFY(list.entries.at(0).accepted());
    QCOMPARE(list.entries.at(0).url.toEncoded(), QByteArray("http://example.com/a%20page"));
    QCOMPARE(list.entries.at(1).url, QUrl(QStringLiteral("https://example.org/b?x=1&y=2")));
    QCOMPARE(list.entries.at(2).url, QUrl(QStringLiteral("ftp://ftp.example.net/pub/f.txt")));
    QVERIFY(!list.entries.at(3).accepted());
    QCOMPARE(list.entries.at(3).text, QStringLiteral("file:///etc/passwd"));
    QVERIFY(list.entries.at(3).url.isEmpty());
    QVERIFY(!list.entries.at(4).accepted());
    QVERIFY(list.entries.at(5).accepted());
}

void TestDownloaderLogic::cacheSite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("accepted"); // addresses fetched, in order
    QTest::addColumn<QStringList>("refused"); // texts refused, in order

    const auto ok = int(CacheSiteList::Status::Ok);
    const auto malformed = int(CacheSiteList::Status::Malformed);
    QTest::newRow("lone LF line ends")
        << QByteArray("<cachesite name=\"Search\">\n    <cacheitem href=http://a.example/>\n</cachesite>")
        << ok << QStringList({ "http://a.example/" }) << QStringList();
    QTest::newRow("blank lines and a closing line end") << QByteArray(
        "<cachesite name=\"Search\">\r\n\r\n    <cacheitem href=http://a.example/>\r\n\r\n</cachesite>\r\n")
                                                        << ok << QStringList({ "http://a.example/" })
                                                        << QStringList();
    QTest::newRow("another site name")
        << QByteArray("<cachesite name=\"Other\">\r\n<cacheitem href=http://a.example/>\r\n</cachesite>")
        << ok << QStringList({ "http://a.example/" }) << QStringList();
    QTest::newRow("a line that is no item")
        << QByteArray("<cachesite name=\"Search\">\r\n<a href=http://a.example/>\r\n"
                      "<cacheitem href=http://b.example/>\r\n</cachesite>")
        << ok << QStringList({ "http://b.example/" }) << QStringList({ "<a href=http://a.example/>" });
    QTest::newRow("schemes that are not fetched")
        << QByteArray("<cachesite name=\"Search\">\r\n<cacheitem href=file:///home/me/x>\r\n"
                      "<cacheitem href=JavaScript:alert(1)>\r\n<cacheitem href=mailto:a@b.example>\r\n"
                      "<cacheitem href=data:text/html,hi>\r\n<cacheitem href=news.example/page>\r\n"
                      "<cacheitem href=http:///nohost>\r\n<cacheitem href=HTTP://c.example/>\r\n</cachesite>")
        << ok << QStringList({ "http://c.example/" })
        << QStringList({ "file:///home/me/x", "JavaScript:alert(1)", "mailto:a@b.example",
               "data:text/html,hi", "news.example/page", "http:///nohost" });
    QTest::newRow("a tab inside the address")
        << QByteArray("<cachesite name=\"Search\">\r\n<cacheitem href=http://a.example/\tx>\r\n</cachesite>")
        << ok << QStringList() << QStringList({ "http://a.example/\tx" });
    QTest::newRow("no items") << QByteArray("<cachesite name=\"Search\">\r\n</cachesite>")
                              << int(CacheSiteList::Status::NoItems) << QStringList() << QStringList();
    QTest::newRow("empty") << QByteArray() << int(CacheSiteList::Status::Empty) << QStringList()
                           << QStringList();
    QTest::newRow("only blanks") << QByteArray(" \r\n\t\r\n") << int(CacheSiteList::Status::Empty)
                                 << QStringList() << QStringList();
    QTest::newRow("no opening tag") << QByteArray("<cacheitem href=http://a.example/>\r\n</cachesite>")
                                    << malformed << QStringList() << QStringList();
    QTest::newRow("no closing tag") << QByteArray(
        "<cachesite name=\"Search\">\r\n<cacheitem href=http://a.example/>")
                                    << malformed << QStringList() << QStringList();
    QTest::newRow("only the opening tag")
        << QByteArray("<cachesite name=\"Search\">") << malformed << QStringList() << QStringList();
    QTest::newRow("a web page") << QByteArray("<html>\r\n<body>x</body>\r\n</html>") << malformed
                                << QStringList() << QStringList();
}

void TestDownloaderLogic::cacheSite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QStringList, accepted);
    QFETCH(QStringList, refused);

    const CacheSiteList list = parseCacheSite(bytes);
    QCOMPARE(int(list.status), status);
    QStringList fetched;
    QStringList notFetched;
    for (const CacheSiteEntry &e : list.entries) {
        if (e.accepted())
            fetched.append(e.url.toString());
        else
            notFetched.append(e.text);
        QCOMPARE(e.accepted(), !e.url.isEmpty());
    }
    QCOMPARE(fetched, accepted);
    QCOMPARE(notFetched, refused);
    QCOMPARE(problemText(list.status, QStringLiteral("/x/search.htm")).isEmpty(),
        status == int(CacheSiteList::Status::Ok));
}

void TestDownloaderLogic::missingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("search.htm");
    QCOMPARE(readCacheSiteFile(path).status, CacheSiteList::Status::Missing);
    QVERIFY(problemText(CacheSiteList::Status::Missing, path).contains(path));
    QVERIFY(QDir().mkpath(path)); // a folder under the file's name
    QCOMPARE(readCacheSiteFile(path).status, CacheSiteList::Status::Missing);
}

void TestDownloaderLogic::argumentsKeepAddressAndProxyOff()
{
    const QStringList args = wgetArguments();
    for (const char *option : { "--page-requisites", "--convert-links", "--adjust-extension", "--continue",
             "--input-file=-", "--no-config" })
        QVERIFY2(args.contains(QLatin1String(option)), option);
    // The address, which may carry a password, goes through standard input only.
    const QUrl url(QStringLiteral("http://user:secret@example.com/page"));
    QCOMPARE(wgetInput(url), QByteArray("http://user:secret@example.com/page\n"));
    for (const QString &a : args) {
        QVERIFY(!a.contains(QLatin1String("secret")));
        QVERIFY(!a.contains(QLatin1String("proxy")));
    }
}

void TestDownloaderLogic::proxy_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("expected"); // empty: no proxy
    QTest::addColumn<bool>("problem");

    QTest::newRow("off") << false << QByteArray("proxy.example:3128") << QByteArray() << false;
    QTest::newRow("host and port") << true << QByteArray("proxy.example:3128")
                                   << QByteArray("http://proxy.example:3128/") << false;
    QTest::newRow("no port means 8080")
        << true << QByteArray("proxy.example") << QByteArray("http://proxy.example:8080/") << false;
    QTest::newRow("a port above 32767")
        << true << QByteArray("10.0.0.1:60000") << QByteArray("http://10.0.0.1:60000/") << false;
    QTest::newRow("on without a server") << true << QByteArray() << QByteArray() << true;
    QTest::newRow("a port that is no number")
        << true << QByteArray("proxy.example:abc") << QByteArray() << true;
    QTest::newRow("a URL rather than a host")
        << true << QByteArray("http://proxy.example:3128") << QByteArray() << true;
}

void TestDownloaderLogic::proxy()
{
    QFETCH(bool, enabled);
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, expected);
    QFETCH(bool, problem);

    QString why;
    const std::optional<QByteArray> url = proxyUrl({ enabled, server }, &why);
    QCOMPARE(url.value_or(QByteArray()), expected);
    QCOMPARE(!why.isEmpty(), problem);

    // Whatever the shell had set gives way to the setting.
    QProcessEnvironment base;
    base.insert("http_proxy", "http://stale.example:1/");
    base.insert("HTTPS_PROXY", "http://stale.example:1/");
    base.insert("no_proxy", "127.0.0.1");
    base.insert("LANGUAGE", "de");
    base.insert("LANG", "de_DE.UTF-8");
    base.insert("HOME", "/home/me");
    const QProcessEnvironment env = wgetEnvironment(base, url);
    for (const char *name : { "http_proxy", "https_proxy", "ftp_proxy" })
        QCOMPARE(env.value(QLatin1String(name)), QString::fromLatin1(expected));
    for (const char *name : { "HTTPS_PROXY", "no_proxy", "LANGUAGE" })
        QVERIFY2(!env.contains(QLatin1String(name)), name);
    QCOMPARE(env.value("LC_ALL"), QStringLiteral("C"));
    QCOMPARE(env.value("HOME"), QStringLiteral("/home/me"));
}

void TestDownloaderLogic::log_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("pageSaved");
    QTest::addColumn<QString>("pageFile");
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("failure");

    QTest::newRow("a page and its picture")
        << QByteArray("--2026-12-13 22:40:48--  http://127.0.0.1:8931/\n"
                      "Connecting to 127.0.0.1:8931... connected.\n"
                      "HTTP request sent, awaiting response... 200 OK\n"
                      "Length: 157 [text/html]\n"
                      "Saving to: '127.0.0.1:8931/index.html'\n\n"
                      "     0K                                                       100% 12.4M=0s\n\n"
                      "2026-12-13 22:40:48 (12.4 MB/s) - '127.0.0.1:8931/index.html' saved [157/157]\n\n"
                      "--2026-12-13 22:40:48--  http://127.0.0.1:8931/pic.png\n"
                      "Connecting to 127.0.0.1:8931... connected.\n"
                      "HTTP request sent, awaiting response... 200 OK\n"
                      "Length: 3000 (2.9K) [image/png]\n"
                      "Saving to: '127.0.0.1:8931/pic.png'\n\n"
                      "     0K ..                                                    100% 65.1M=0s\n\n"
                      "2026-12-13 22:40:48 (65.1 MB/s) - '127.0.0.1:8931/pic.png' saved [3000/3000]\n\n"
                      "FINISHED --2026-12-13 22:40:48--\n"
                      "Converting links in 127.0.0.1:8931/index.html... 4.\n")
        << true << QStringLiteral("127.0.0.1:8931/index.html") << 2 << qint64(3157) << QString();
    QTest::newRow("curly quotes of a UTF-8 locale")
        << QByteArray("Saving to: \xe2\x80\x98"
                      "example.com/a b.html\xe2\x80\x99\n"
                      "2026-12-13 22:40:48 (12.4 MB/s) - \xe2\x80\x98"
                      "example.com/a b.html\xe2\x80\x99 saved [10/10]\n")
        << true << QStringLiteral("example.com/a b.html") << 1 << qint64(10) << QString();
    QTest::newRow("an ftp file of unknown length")
        << QByteArray("--2026-12-13 22:42:09--  ftp://ftp.example/x\n"
                      "           => 'ftp.example/x'\n"
                      "2026-12-13 22:42:09 (1 MB/s) - 'ftp.example/x' saved [1234]\n")
        << true << QStringLiteral("ftp.example/x") << 1 << qint64(1234) << QString();
    QTest::newRow("a page wget already had")
        << QByteArray("HTTP request sent, awaiting response... 200 OK\n\n"
                      "    The file is already fully retrieved; nothing to do.\n\n")
        << true << QString() << 1 << qint64(0) << QString();
    QTest::newRow("the page saved, a picture missing")
        << QByteArray("2026-12-13 22:40:48 (12.4 MB/s) - 'h/index.html' saved [157/157]\n"
                      "HTTP request sent, awaiting response... 404 Not Found\n"
                      "2026-12-13 22:40:51 ERROR 404: Not Found.\n")
        << true << QStringLiteral("h/index.html") << 1 << qint64(157)
        << QStringLiteral("the server answered 404 Not Found");
    QTest::newRow("404") << QByteArray("--2026-12-13 22:40:51--  http://127.0.0.1:8931/nope\n"
                                       "HTTP request sent, awaiting response... 404 File not found\n"
                                       "2026-12-13 22:40:51 ERROR 404: File not found.\n\n"
                                       "Converted links in 0 files in 0 seconds.\n")
                         << false << QString() << 0 << qint64(0)
                         << QStringLiteral("the server answered 404 File not found");
    QTest::newRow("refused") << QByteArray("--2026-12-13 22:40:51--  http://127.0.0.1:1/\n"
                                           "Connecting to 127.0.0.1:1... failed: Connection refused.\n")
                             << false << QString() << 0 << qint64(0)
                             << QStringLiteral("the server refused the connection");
    QTest::newRow("no such host") << QByteArray(
        "--2026-12-13 22:40:51--  http://nohost.invalid/\n"
        "Resolving nohost.invalid (nohost.invalid)... failed: Name or service not known.\n"
        "wget: unable to resolve host address 'nohost.invalid'\n")
                                  << false << QString() << 0 << qint64(0)
                                  << QStringLiteral("the server's name was not found");
    QTest::newRow("broken off, given up")
        << QByteArray("Length: 200000 (195K) [text/html]\n"
                      "Saving to: '127.0.0.1:8932/a.html'\n\n"
                      "     0K .......... .......... .......... .......... .......... 25% 83.1K 2s\n"
                      "    50K .......... .......... .......... .......... .......... 51% 55.5K 1s\n"
                      "   100K .......... .........                                  60% 45.3M=1.5s\n\n"
                      "2026-12-13 22:42:21 (78.0 KB/s) - Connection closed at byte 120000. Giving up.\n")
        << false << QString() << 0 << qint64(119 * 1024)
        << QStringLiteral("the connection broke off before the page was complete");
    QTest::newRow("certificate") << QByteArray(
        "ERROR: cannot verify self.example's certificate, issued by 'CN=self':\n"
        "  Self-signed certificate encountered.\n"
        "To connect to self.example insecurely, use `--no-check-certificate'.\n")
                                 << false << QString() << 0 << qint64(0)
                                 << QStringLiteral("the site's certificate could not be verified");
}

void TestDownloaderLogic::log()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, pageSaved);
    QFETCH(QString, pageFile);
    QFETCH(int, files);
    QFETCH(qint64, bytes);
    QFETCH(QString, failure);

    // Whole, and in small pieces as a pipe may deliver it.
    for (const int piece : { int(output.size()), 7 }) {
        WgetLog log;
        for (qsizetype at = 0; at < output.size(); at += piece)
            log.feed(output.mid(at, piece));
        log.finish();
        QCOMPARE(log.pageSaved(), pageSaved);
        QCOMPARE(log.pageFile(), pageFile);
        QCOMPARE(log.filesSaved(), files);
        QCOMPARE(log.bytesReceived(), bytes);
        QCOMPARE(log.failure(), failure);
    }
}

void TestDownloaderLogic::progressWithinALine()
{
    WgetLog log;
    log.feed("Length: 204800 (200K) [application/octet-stream]\nSaving to: 'h/big.bin'\n\n     0K .......... "
             "....");
    QCOMPARE(log.bytesReceived(), qint64(14 * 1024));
    QCOMPARE(log.percent(), 7);
    QCOMPARE(log.bytesPerSecond(), qint64(0));
    log.feed("...... .......... .......... .......... 25% 83.1K 2s\n    50K ..");
    QCOMPARE(log.bytesReceived(), qint64(52 * 1024));
    QCOMPARE(log.percent(), 25);
    QCOMPARE(log.bytesPerSecond(), qint64(83.1 * 1024));
    // A resumed file shows what it already had as commas.
    log.feed("\n\n--2026-12-13 22:42:22--  (try: 2)  http://h/big.bin\nLength: 204800 (200K), 102400 (100K) "
             "remaining\n"
             "Saving to: 'h/big.bin'\n\n     [ skipping 100K ]\n   100K ,,,,,,,,,, ,,,,,,,,,, ,,,,,,,,,, "
             ",,,,,,,,,, ,,,,,,,,,, 75% 1.2M 1s\n");
    QCOMPARE(log.bytesReceived(), qint64(150 * 1024));
    QCOMPARE(log.percent(), 75);
    QCOMPARE(log.bytesPerSecond(), qint64(1.2 * 1024 * 1024));
    // The line that ends a file gives the rate of its last bytes only: the speed shown stays.
    log.feed("   150K ..........                                           100% 45.3M=1.5s\n");
    QCOMPARE(log.percent(), 100);
    QCOMPARE(log.bytesPerSecond(), qint64(1.2 * 1024 * 1024));
    QVERIFY(!log.pageSaved());
    QCOMPARE(WgetLog::exitStatusText(4), QStringLiteral("the network failed"));
    QVERIFY(WgetLog::exitStatusText(0).isEmpty());
}

QTEST_MAIN(TestDownloaderLogic)
#include "tst_downloader_logic.moc"

void TestDownloaderLogic::linkSavedPages_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArrayList>("kept"); // bytes the page still holds; none: left as it was
    QTest::addColumn<QByteArray>("link"); // the href it then has

    const QByteArray link = "<a href=\"http://site.example/b/page2.html#end\">next</a>";
    QTest::newRow("UTF-8 without a charset")
        << "<html><body><p>Cr\xc3\xa8me</p>" + link + "</body></html>"
        << QByteArrayList({ "<p>Cr\xc3\xa8me</p>" }) << QByteArray("b/page2.html#end");
    QTest::newRow("Latin-1 without a charset: the parser's fallback, written back")
        << "<html><body><p>Cr\xe8me</p>" + link + "</body></html>" << QByteArrayList({ "<p>Cr\xe8me</p>" })
        << QByteArray("b/page2.html#end");
    QTest::newRow("windows-1252 named in the page")
        << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
           "<body><p>5 \x80</p>"
            + link + "</body></html>"
        << QByteArrayList({ "<p>5 \x80</p>" }) << QByteArray("b/page2.html#end");
    QTest::newRow("relative, default port, dot segments")
        << QByteArray("<html><body><a href=\"http://site.example:80/b/./page2.html\">x</a></body></html>")
        << QByteArrayList({ ">x</a>" }) << QByteArray("b/page2.html");
    QTest::newRow("a file name that needs escaping")
        << QByteArray("<html><body><a href=\"/b/two%20words?q=1\">x</a></body></html>")
        << QByteArrayList({ ">x</a>" }) << QByteArray("b/two%20words%3Fq%3D1.html");
    QTest::newRow("scripts, styles and text keep their bytes")
        << "<html><head><script>var u = \"http://site.example/b/page2.html\"; if (a < b && c) {}</script>"
           "<style>p > a { color: red }</style></head><body><!-- note -->"
            + link + "</body></html>"
        << QByteArrayList(
               { "<script>var u = \"http://site.example/b/page2.html\"; if (a < b && c) {}</script>",
                   "<style>p > a { color: red }</style>", "<!-- note -->" })
        << QByteArray("b/page2.html#end");
    QTest::newRow("no link to a saved page")
        << QByteArray("<html><body><a href=\"http://elsewhere.example/b/page2.html\">x</a>"
                      "<a href=\"#top\">top</a></body></html>")
        << QByteArrayList() << QByteArray();
    QTest::newRow("not html at all") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << QByteArrayList()
                                     << QByteArray();
}

void TestDownloaderLogic::linkSavedPages()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArrayList, kept);
    QFETCH(QByteArray, link);
    const QList<SavedPage> pages { { QUrl("http://site.example/b/page2.html"),
                                       "/dl/site.example/b/page2.html" },
        { QUrl("http://site.example/b/two%20words?q=1"), "/dl/site.example/b/two words?q=1.html" } };
    const auto linked = downloader::linkSavedPages(
        html, QUrl("http://site.example/index.html"), "/dl/site.example/index.html", pages);
    QCOMPARE(linked.has_value(), !link.isEmpty());
    if (!linked)
        return;
    for (const QByteArray &bytes : kept)
        QVERIFY2(linked->contains(bytes), linked->constData());
    QVERIFY2(linked->contains(QByteArray("href=\"" + link + '"')), linked->constData());
    // No doctype or element the page did not have.
    QVERIFY(!linked->contains("DOCTYPE"));
    QCOMPARE(linked->count("<body>"), 1);
}
