// The real browsers, headless, with fresh profiles: they visit and bookmark pages of the test on
// loopback, and their own files are read while they run and after they closed.
#include "fixturefiles.h"
#include "server/browsersources.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace server;

namespace {

// Pages on loopback: each path answers a page whose title names it.
class PageServer : public QObject
{
public:
    PageServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    const QByteArray request = s->peek(4096);
                    if (!request.contains("\r\n\r\n"))
                        return;
                    const QByteArray path = request.split(' ').value(1);
                    const QByteArray body = "<html><head><title>Loop " + path.mid(1).replace(".html", "")
                        + "</title></head><body><p>A page of the test.</p></body></html>";
                    s->readAll();
                    s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString &page) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(page);
    }

private:
    QTcpServer m_server;
};

QStringList titles(const SourceRead &r)
{
    QStringList out;
    for (const Document &d : r.docs)
        out += d.title;
    return out;
}

void stop(QProcess &p)
{
    p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// Nothing of the browsers' own start-up traffic leaves the machine: it goes to a closed port.
const QString kDeadProxy = QStringLiteral("127.0.0.1:9");

} // namespace

class TestBrowsers : public QObject
{
    Q_OBJECT

private slots:
    void firefox();
    void chromium();
};

void TestBrowsers::firefox()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
    if (program.isEmpty())
        QSKIP("firefox-esr is not installed");
    PageServer pages;
    QTemporaryDir root;
    const QString profile = root.filePath(QStringLiteral("t1.default-esr"));
    QVERIFY(writeFile(root.filePath(QStringLiteral("profiles.ini")),
        "[Profile0]\nName=default-esr\nIsRelative=1\nPath=t1.default-esr\n"));
    // A headless Firefox has no bookmark menu: the bookmark is made the way Firefox imports a
    // bookmarks.html at start-up.
    QVERIFY(writeFile(root.filePath(QStringLiteral("bookmarks.html")),
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
        "charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n<DT><A HREF=\""
            + pages.url(QStringLiteral("marked.html")).toUtf8() + "\">Marked walrus</A>\n</DL><p>\n"));
    QVERIFY(writeFile(profile + QStringLiteral("/user.js"),
        "user_pref(\"browser.places.importBookmarksHTML\", true);\n"
        "user_pref(\"browser.bookmarks.file\", \""
            + root.filePath(QStringLiteral("bookmarks.html")).toUtf8()
            + "\");\n"
              "user_pref(\"network.proxy.type\", 1);\n"
              "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n"
              "user_pref(\"network.proxy.http_port\", 9);\n"
              "user_pref(\"network.proxy.ssl\", \"127.0.0.1\");\n"
              "user_pref(\"network.proxy.ssl_port\", 9);\n"
              "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"));

    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(program,
        { QStringLiteral("--headless"), QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile,
            pages.url(QStringLiteral("walrus.html")) });
    QVERIFY2(browser.waitForStarted(30000), qPrintable(browser.errorString()));

    FirefoxFinder finder({ root.path() });
    const LiveSourceList found = finder.find({});
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found.front()->label(), QStringLiteral("Firefox ESR, default profile"));
    // While it runs: the visit is in places.sqlite-wal until Firefox checkpoints.
    SourceRead r;
    QTRY_VERIFY_WITH_TIMEOUT((r = found.front()->read()).failure.isEmpty()
                                 && titles(r).contains(QStringLiteral("Loop walrus"))
                                 && titles(r).contains(QStringLiteral("Marked walrus")),
        90000);
    QCOMPARE(browser.state(), QProcess::Running);
    // The bookmark ranks above the visited page.
    QVERIFY(titles(r).indexOf(QStringLiteral("Marked walrus"))
        < titles(r).indexOf(QStringLiteral("Loop walrus")));

    stop(browser);
    r = found.front()->read();
    QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
    QVERIFY(titles(r).contains(QStringLiteral("Loop walrus")));
    QVERIFY(titles(r).contains(QStringLiteral("Marked walrus")));
}

void TestBrowsers::chromium()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (program.isEmpty())
        QSKIP("chromium is not installed");
    PageServer pages;
    QTemporaryDir root;
    // Headless Chromium has no way to add a bookmark: its Bookmarks file is written before it
    // starts, as a profile that already has one; the browser keeps and rewrites it.
    const QByteArray bookmarks
        = R"({"version": 1, "roots": {"bookmark_bar": {"type": "folder", "name": "Bookmarks bar",
                          "children": [{"type": "url", "name": "Marked seal", "url": ")"
        + pages.url(QStringLiteral("marked.html")).toUtf8() + R"("}]},
                          "other": {"type": "folder", "name": "Other", "children": []},
                          "synced": {"type": "folder", "name": "Mobile", "children": []}}})";
    QVERIFY(writeFile(root.filePath(QStringLiteral("Default/Bookmarks")), bookmarks));

    QStringList args { QStringLiteral("--headless=new"), QStringLiteral("--user-data-dir=") + root.path(),
        QStringLiteral("--no-first-run"), QStringLiteral("--disable-gpu"),
        QStringLiteral("--proxy-server=") + kDeadProxy, pages.url(QStringLiteral("seal.html")) };
    // Chromium refuses to run as root inside its sandbox.
    if (geteuid() == 0)
        args.prepend(QStringLiteral("--no-sandbox"));
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(program, args);
    QVERIFY2(browser.waitForStarted(30000), qPrintable(browser.errorString()));

    ChromiumFinder finder({ root.path() });
    LiveSourceList found;
    QTRY_VERIFY_WITH_TIMEOUT((found = finder.find({})).size() == 1, 30000);
    QCOMPARE(found.front()->label(), QStringLiteral("Chromium, default profile"));
    // While it runs: Chromium writes its history in batches, with its journal beside it.
    SourceRead r;
    QTRY_VERIFY_WITH_TIMEOUT(
        (r = found.front()->read()).failure.isEmpty() && titles(r).contains(QStringLiteral("Loop seal")),
        90000);
    QCOMPARE(browser.state(), QProcess::Running);
    QVERIFY(titles(r).contains(QStringLiteral("Marked seal")));
    QVERIFY(
        titles(r).indexOf(QStringLiteral("Marked seal")) < titles(r).indexOf(QStringLiteral("Loop seal")));

    stop(browser);
    r = found.front()->read();
    QVERIFY2(r.failure.isEmpty(), qPrintable(r.failure));
    QVERIFY(titles(r).contains(QStringLiteral("Loop seal")));
    QVERIFY(titles(r).contains(QStringLiteral("Marked seal")));
}

QTEST_GUILESS_MAIN(TestBrowsers)
#include "tst_browsers.moc"
