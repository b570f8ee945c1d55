// The real server program on a fresh home with a Firefox and a Chromium profile and pages the
// downloader saved: web searches find them with nothing set up, say why when there is nothing,
// put a named engine's results after them, and connect to nothing beyond loopback.
#include "fixturefiles.h"
#include "gadgetparser.h"
#include "settings/sourcesettings.h"
#include "testclient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

// Path to the built server binary, taken from the build directory macro.
const QString kServer = QStringLiteral(TRAWLIX_BINARY_DIR "/server/trawlix-server");

// sqlite3_open creates the file if it is missing. sqlite3_exec runs every statement in sql in
// order and stops at the first error, which makes the result false.
bool runSql(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Microseconds since the Unix epoch, which is how Firefox stores last_visit_date. The offset lets
// a caller shift the value onto another epoch.
QByteArray nowUs(qint64 offsetUs = 0)
{
    return QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1000 + offsetUs);
}

// A SearXNG stand-in on loopback: every search gets the same one result.
class FakeEngine : public QObject
{
public:
    // Each connection waits until a read holds the blank line that ends the headers. It then
    // writes one fixed JSON result and closes, so each request gets exactly one answer.
    FakeEngine()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = "{\"results\": [{\"title\": \"Engine walrus\", \"url\": "
                                            "\"https://engine.test/\", \"content\": \"From the engine\", "
                                            "\"engine\": \"loop\"}]}";
                    // Content-Length plus the close lets the server read the body to its end.
                    s->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Listens on a loopback port picked by the system; port() returns 0 if listening failed,
        // which initTestCase checks.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    // Stops listening so that engineResultsFollowOwnPages can make the engine unreachable.
    void close() { m_server.close(); }

private:
    QTcpServer m_server;
};

} // namespace

// One server process serves every test except saysWhyWhenThereIsNoSource, and the slots depend on
// their declared order. findsOwnPagesByTheirWords expects six results before any engine is set.
// connectsToNothingBeyondLoopback stops the server and needs the engine connection made by
// engineResultsFollowOwnPages.
class TestServerOwnPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void findsOwnPagesByTheirWords();
    void reportsEachSource();
    void engineResultsFollowOwnPages();
    void saysWhyWhenThereIsNoSource();
    void connectsToNothingBeyondLoopback();

private:
    struct Server {
        std::unique_ptr<QProcess> process;
        quint16 port = 0;
        // Everything the process printed, on both channels merged, shown when starting fails.
        QByteArray output;
    };
    bool start(Server &server, const QString &home, const QString &db, bool traced);
    void stop(Server &server);
    GadgetPage search(const Server &server, const QByteArray &query);

    QTemporaryDir m_dir;
    QString m_home;
    QString m_trace;
    Server m_server;
    FakeEngine m_engine;
};

// Removes every *_proxy variable and every XDG_ variable so that the server finds its data only
// under the given HOME. XDG_RUNTIME_DIR is then put back from the test's own environment.
bool TestServerOwnPages::start(Server &server, const QString &home, const QString &db, bool traced)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys()) {
        if (key.endsWith(QLatin1String("_proxy"), Qt::CaseInsensitive)
            || key.startsWith(QLatin1String("XDG_")))
            env.remove(key);
    }
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    server.process = std::make_unique<QProcess>();
    server.process->setProcessEnvironment(env);
    server.process->setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args { QStringLiteral("serve"), QStringLiteral("--db"), db, QStringLiteral("--port"),
        QStringLiteral("0") };
    // strace follows forks with -f, records only connect calls with -e trace=connect, and writes
    // them to m_trace; -qq keeps its own messages out of the output.
    if (traced)
        server.process->start(QStringLiteral("strace"),
            QStringList { QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                QStringLiteral("trace=connect"), QStringLiteral("-o"), m_trace, kServer }
                + args);
    else
        server.process->start(kServer, args);
    if (!server.process->waitForStarted(30000))
        return false;
    static const QRegularExpression serving(QStringLiteral(" on 127\\.0\\.0\\.1:(\\d+)"));
    QDeadlineTimer started(60000);
    while (!started.hasExpired() && server.process->state() == QProcess::Running) {
        server.process->waitForReadyRead(250);
        server.output += server.process->readAll();
        const auto match = serving.match(QString::fromUtf8(server.output));
        if (match.hasMatch()) {
            server.port = quint16(match.captured(1).toUInt());
            return true;
        }
    }
    return false;
}

// Does nothing if the process never started or has already exited.
void TestServerOwnPages::stop(Server &server)
{
    if (!server.process || server.process->state() == QProcess::NotRunning)
        return;
    // Under strace the server is strace's child: it is the one to end.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(server.process->processId()));
    if (children.open(QIODevice::ReadOnly)) {
        // simplified() drops the trailing newline, and the empty check skips the single empty
        // entry left when there are no children.
        for (const QByteArray &pid : children.readAll().simplified().split(' ')) {
            if (!pid.isEmpty())
                QProcess::execute(QStringLiteral("kill"), { QString::fromLatin1(pid) });
        }
    }
    server.process->terminate();
    // Escalates to kill when terminate is not obeyed within 10 seconds.
    if (!server.process->waitForFinished(10000)) {
        server.process->kill();
        server.process->waitForFinished(5000);
    }
}

// Sends a bare request line with no HTTP version and no headers, then reads until the server
// closes. The failure text tells a refused connection from a missing answer.
GadgetPage TestServerOwnPages::search(const Server &server, const QByteArray &query)
{
    GadgetPage page;
    RawClient c(server.port);
    if (!c.connected()) {
        page.failure = QStringLiteral("not connected");
        return page;
    }
    c.send("GET /wp-bin/search?" + query + "\r\n");
    if (!c.waitClosed(30000)) {
        page.failure = QStringLiteral("no answer");
        return page;
    }
    return gadgetParse(c.received());
}

void TestServerOwnPages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_engine.port());
    m_home = m_dir.filePath(QStringLiteral("home"));
    m_trace = m_dir.filePath(QStringLiteral("connect.trace"));

    // Firefox ESR, where it keeps its profiles.
    const QString firefox = m_home + QStringLiteral("/.mozilla/firefox");
    // A relative profile path marked as the default, so the server can find the profile directory
    // from profiles.ini.
    QVERIFY(writeFile(firefox + QStringLiteral("/profiles.ini"),
        "[Profile0]\nName=default-esr\nIsRelative=1\nPath=x1.default-esr\nDefault=1\n"));
    QVERIFY(QDir().mkpath(firefox + QStringLiteral("/x1.default-esr")));
    // Place 1 is bookmarked through moz_bookmarks.fk, under the bookmark's own title. Place 2 is
    // history only and is the only one with a description, "tusks". Both have visits, which is why
    // the report counts 2 visited pages.
    QVERIFY(runSql(firefox + QStringLiteral("/x1.default-esr/places.sqlite"),
        "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
        " visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, last_visit_date INTEGER,"
        " description TEXT);"
        "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER,"
        " title LONGVARCHAR);"
        "INSERT INTO moz_places VALUES (1, 'http://fox-bookmark.test/', 'Fox page', 1, 0, "
            + nowUs()
            + ", NULL),"
              " (2, 'http://fox-history.test/', 'Firefox walrus history', 9, 0, "
            + nowUs()
            + ", 'tusks');"
              "INSERT INTO moz_bookmarks VALUES (1, 1, 1, 0, 'Firefox walrus bookmark');"));
    // Chromium, in the configuration folder.
    const QString chromium = m_home + QStringLiteral("/.config/chromium/Default");
    // Chromium's Bookmarks JSON with a single url entry under the bookmark bar.
    const QByteArray bookmarks = "{\"roots\": {\"bookmark_bar\": {\"type\": \"folder\", \"children\": [{\"type\": "
                                 "\"url\", \"name\": \"Chromium walrus bookmark\", \"url\": "
                                 "\"https://chromium-bookmark.test/\"}]}}}";
    QVERIFY(writeFile(chromium + QStringLiteral("/Bookmarks"), bookmarks));
    // Chromium counts its visit times from an earlier epoch than Unix; the offset of that many
    // seconds, in microseconds, shifts "now" onto Chromium's count.
    QVERIFY(runSql(chromium + QStringLiteral("/History"),
        "CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, visit_count INTEGER,"
        " typed_count INTEGER, last_visit_time INTEGER, hidden INTEGER DEFAULT 0);"
        "INSERT INTO urls VALUES (1, 'https://chromium-history.test/', 'Chromium walrus history', 2, 0, "
            + nowUs(11644473600LL * 1000000LL) + ", 0);"));
    // Two pages the downloader saved, in its default folder.
    const QString saved = m_home + QStringLiteral("/Downloads/Trawlix");
    // Only walrus.test is listed in .saved-pages.tsv, with its relative path, origin URL and time.
    // The seals page is not listed, yet it is still counted and found by the word in its text.
    QVERIFY(writeFile(saved + QStringLiteral("/walrus.test/index.html"),
        "<title>Saved walrus page</title><p>Walruses rest on sea ice.</p>"));
    QVERIFY(writeFile(
        saved + QStringLiteral("/seal.test/seals.html"), "<title>Seals</title><p>Seals and a walrus.</p>"));
    QVERIFY(writeFile(saved + QStringLiteral("/.saved-pages.tsv"),
        "walrus.test/index.html\thttps://walrus.test/\t2026-01-02T03:04:05Z\n"));

    // Runs under strace only when it is installed; otherwise connectsToNothingBeyondLoopback
    // skips.
    const bool traced = !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty();
    // The database sits in index/, and the server writes sources-status.json next to it, where
    // reportsEachSource reads it.
    QVERIFY2(start(m_server, m_home, m_dir.filePath(QStringLiteral("index/index.sqlite")), traced),
        m_server.output.constData());
}

void TestServerOwnPages::cleanupTestCase()
{
    stop(m_server);
}

void TestServerOwnPages::findsOwnPagesByTheirWords()
{
    QStringList titles;
    // Retries for up to 90 seconds while the server gathers its sources. The 6 are two bookmarks,
    // two saved pages (Seals matches on its body text) and two history entries; "Fox page" has no
    // walrus.
    QTRY_VERIFY_WITH_TIMEOUT((titles = gadgetTitles(search(m_server, "t=w&s=walrus"))).size() == 6, 90000);
    // Bookmarks and saved pages first, then the history.
    const QSet<QString> first(titles.cbegin(), titles.cbegin() + 4);
    QCOMPARE(first,
        (QSet<QString> {
            "Firefox walrus bookmark", "Chromium walrus bookmark", "Saved walrus page", "Seals" }));
    const QSet<QString> then(titles.cbegin() + 4, titles.cend());
    QCOMPARE(then, (QSet<QString> { "Firefox walrus history", "Chromium walrus history" }));

    // By the words of its text, offline; opened as the copy, with where it came from.
    const GadgetPage page = search(m_server, "t=w&s=sea+ice");
    QCOMPARE(gadgetTitles(page), QStringList { "Saved walrus page" });
    for (qsizetype i = 0; i < page.rows.size(); ++i) {
        // The advertisement row has no page behind it, so it is skipped.
        if (i == page.adRow)
            continue;
        // The link opens the saved file, and a second text line after '\r' names the origin URL.
        QCOMPARE(QUrl(QString::fromUtf8(page.rows.at(i).link)).toLocalFile(),
            m_home + QStringLiteral("/Downloads/Trawlix/walrus.test/index.html"));
        QVERIFY2(page.rows.at(i).text.contains("\rSaved offline: https://walrus.test/"),
            page.rows.at(i).text.constData());
    }
    // A page's description is searched too.
    QCOMPARE(gadgetTitles(search(m_server, "t=w&s=tusks")), QStringList { "Firefox walrus history" });
}

void TestServerOwnPages::reportsEachSource()
{
    const SourcesReport report
        = readSourcesReport(m_dir.filePath(QStringLiteral("index/sources-status.json")));
    // The web's sources; the machine's FAQs are reported beside them.
    QStringList lines;
    for (const SourceStatus &s : report.sources) {
        // FAQ sources are left out, so only the web's sources are compared.
        if (s.kind != QLatin1String("faqs"))
            lines += sourceSummary(s);
    }
    // Sorted so that the order of the sources in the report does not matter.
    lines.sort();
    QCOMPARE(lines,
        (QStringList { "Chromium, default profile: 1 bookmark, 1 visited page",
            "Firefox ESR, default profile: 1 bookmark, 2 visited pages", "Saved pages: 2 saved pages" }));
}

void TestServerOwnPages::engineResultsFollowOwnPages()
{
    // As the settings window writes it; the server follows without a restart.
    SourceSettings settings;
    // The same HOME the server runs with, so the server reads this settings file.
    settings.webSearchEngine = QStringLiteral("http://127.0.0.1:%1").arg(m_engine.port());
    QVERIFY(writeSourceSettings(m_home + QStringLiteral("/.config/trawlix/sources.json"), settings));
    GadgetPage page;
    // Retries for up to 60 seconds until the server picks up the new settings.
    QTRY_VERIFY_WITH_TIMEOUT(
        gadgetTitles(page = search(m_server, "t=w&s=walrus")).contains(QStringLiteral("Engine walrus")),
        60000);
    QStringList titles = gadgetTitles(page);
    // 6 own pages plus the one engine result, which must come last.
    QCOMPARE(titles.size(), 7);
    QCOMPARE(titles.last(), QStringLiteral("Engine walrus"));
    // "loop" is the engine field of the fake engine's JSON.
    QCOMPARE(page.engineLabel, QByteArray("SearXNG (loop)"));

    // The engine gone: the user's own pages still show, the label says why nothing else does.
    m_engine.close();
    page = search(m_server, "t=w&s=walrus");
    QCOMPARE(gadgetTitles(page).size(), 6);
    QVERIFY2(page.engineLabel.startsWith("Your own pages only. The search engine could not be reached"),
        page.engineLabel.constData());
}

void TestServerOwnPages::saysWhyWhenThereIsNoSource()
{
    // An empty home and its own database: no browser, no saved pages and no engine setting.
    Server bare;
    const QString home = m_dir.filePath(QStringLiteral("bare-home"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY2(start(bare, home, m_dir.filePath(QStringLiteral("bare/index.sqlite")), false),
        bare.output.constData());
    GadgetPage page;
    // Retries until the server reports an error status, since it may first answer before it knows
    // it has no source.
    QTRY_COMPARE_WITH_TIMEOUT((page = search(bare, "t=w&s=walrus")).status, ::PageStatus::Error, 60000);
    QCOMPARE(page.message,
        QByteArray("Nothing to search yet: no saved pages, no browser history, and no web search "
                   "engine is set. Add one in Settings."));
    // Another kind of search that finds nothing keeps its plain answer.
    QCOMPARE(search(bare, "t=s&s=walrus").status, ::PageStatus::Nothing);
    stop(bare);
}

void TestServerOwnPages::connectsToNothingBeyondLoopback()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed");
    // Stopping the server first ends strace, so the trace file is complete before it is read.
    stop(m_server);
    QFile trace(m_trace);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray all = trace.readAll();
    static const QRegularExpression inet(
        QStringLiteral("connect\\(\\d+, \\{sa_family=AF_INET6?, [^}]*"
                       "(inet_addr\\(\"([^\"]+)\"\\)|inet_pton\\(AF_INET6, \"([^\"]+)\")"));
    int seen = 0;
    for (const QByteArray &line : all.split('\n')) {
        const auto m = inet.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            continue;
        ++seen;
        const QString address = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        // Allows the IPv4 loopback range, IPv6 loopback, and IPv4 loopback mapped into IPv6.
        QVERIFY2(address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1")
                || address == QLatin1String("::ffff:127.0.0.1"),
            line.constData());
    }
    // The named engine on loopback was reached: the trace does see connections.
    QVERIFY(seen > 0);
}

// The tests use no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestServerOwnPages)
#include "tst_server_ownpages.moc"
