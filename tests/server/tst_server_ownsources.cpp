// The real server program on a fresh account and on one with a newsboat list of two loopback
// feeds and a folder of five vCards: news, headlines and people answer from them with nothing
// set up, a source switched off in the settings leaves, a feed added there answers; and with
// neither, the server connects to nothing beyond this machine.
#include "feedpeer.h"
#include "userfiles.h"
#include "settings/sourcesettings.h"
#include "testclient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kServer = QStringLiteral(TRAWLIX_BINARY_DIR "/server/trawlix-server");

// Listening on port 0 lets the system choose a free loopback port. The probe server is destroyed
// on return, so the port it held is released for the server under test to bind.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// The titles (the "<H1>" lines) of the page the server answers for query.
QStringList titles(quint16 port, const QByteArray &query)
{
    // Each call opens a new connection, sends a complete HTTP/1.0 request and reads until the
    // server closes. A failure comes back as a one-item list naming what went wrong, so comparing
    // it with an expected list, even an empty one, fails with a readable difference.
    RawClient c(port);
    if (!c.connected())
        return { QStringLiteral("no connection") };
    c.send("GET /wp-bin/search?" + query + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    if (!c.waitClosed())
        return { QStringLiteral("no answer") };
    QStringList out;
    // Only body lines that start with <H1> count. The text after the tag is kept up to the next
    // '<' and trimmed, so "<H1>Di Dahl</H1>" gives "Di Dahl".
    for (const QByteArray &line : responseBody(c.received()).split('\n'))
        if (line.startsWith("<H1>"))
            out += QString::fromUtf8(line.mid(4)).section(u'<', 0, 0).trimmed();
    return out;
}

// Sends the same request as titles() but returns the whole response body, so a test can look for
// text outside the headings. An empty array means no connection could be made.
QByteArray page(quint16 port, const QByteArray &query)
{
    RawClient c(port);
    if (!c.connected())
        return {};
    c.send("GET /wp-bin/search?" + query + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    c.waitClosed();
    return responseBody(c.received());
}

// Builds an RSS 2.0 channel named title with a single item. The item's title is headline, its
// description is "About " followed by the headline, and it has a fixed link and publication date.
QByteArray rss(const QByteArray &title, const QByteArray &headline)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title
        + "</title>"
          "<link>https://news.example.org/</link><item><title>"
        + headline
        + "</title>"
          "<link>https://news.example.org/a</link><description>About "
        + headline
        + "</description>"
          "<pubDate>Mon, 07 Dec 2026 09:00:00 GMT</pubDate></item></channel></rss>";
}

// Runs the server binary for as long as the object lives. HOME and the XDG config and data folders
// point into the given home, so the server's per-user paths resolve inside the test's temporary
// folder.
class ServerProcess
{
public:
    ServerProcess(const QString &home, quint16 port, const QStringList &wrapper = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        m_process.setProcessEnvironment(env);
        // Output and errors share one channel, so the destructor can print a single log when a
        // test fails.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // The index database also lives in the temporary home, so every run starts without an
        // index from an earlier test.
        const QStringList args { QStringLiteral("serve"), QStringLiteral("--port"), QString::number(port),
            QStringLiteral("--db"), home + QStringLiteral("/index.sqlite"), QStringLiteral("--sources-poll"),
            QStringLiteral("1") };
        // With a wrapper, its first element is the program that gets started. The rest of the
        // wrapper comes next, followed by the server path and the server's arguments.
        // freeAccountStaysOnThisMachine uses this to run the server under strace.
        if (wrapper.isEmpty())
            m_process.start(kServer, args);
        else
            m_process.start(wrapper.first(), wrapper.mid(1) + QStringList { kServer } + args);
    }
    // Asks the server to stop and kills it if it has not exited after five seconds. The merged
    // output is printed only when the current test has failed, so passing runs stay quiet.
    ~ServerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
        if (QTest::currentTestFailed())
            qWarning("server log:\n%s", m_process.readAll().constData());
    }
    QByteArray log() { return m_process.readAll(); }

private:
    QProcess m_process;
};

} // namespace

class TestOwnSources : public QObject
{
    Q_OBJECT

private slots:
    void answersFromTheUsersOwnSources();
    void freshAccountStaysOnThisMachine();
};

void TestOwnSources::answersFromTheUsersOwnSources()
{
    // The peer serves three feeds by path and answers 404 for any other path.
    FeedPeer peer([](const FeedPeerRequest &req) {
        FeedPeerReply r;
        if (req.path == "/harbour.rss")
            r.body = rss("Harbour Gazette", "Lighthouse keeper retires");
        else if (req.path == "/weather.rss")
            r.body = rss("Weather", "Snow on the hills");
        else if (req.path == "/added.rss")
            r.body = rss("Ferries", "Ferry timetable changes");
        else
            r.status = 404;
        return r;
    });
    QTemporaryDir home;
    // The urls file lists two of the three feeds, one per line. /added.rss stays out of it so that
    // it can be added through the settings later.
    QVERIFY(writeFile(home.filePath(QStringLiteral(".newsboat/urls")),
        (peer.url("/harbour.rss") + u'\n' + peer.url("/weather.rss") + u'\n').toUtf8()));
    // Each row holds family name, given name, email and city. The family name also names the .vcf
    // file, and every card gives the region Nordland.
    const QList<QList<QByteArray>> people = { { "Able", "Ann", "ann@example.org", "Oslo" },
        { "Baker", "Bo", "bo@example.org", "Bergen" }, { "Carter", "Cy", "cy@example.org", "Tromsø" },
        { "Dahl", "Di", "di@example.org", "Oslo" }, { "Eng", "Ed", "ed@example.org", "Bodø" } };
    for (const QList<QByteArray> &f : people)
        QVERIFY(writeFile(
            home.filePath(QStringLiteral(".local/share/contacts/%1.vcf").arg(QString::fromUtf8(f[0]))),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + f[0] + ";" + f[1] + ";;;\r\nFN:" + f[1] + " " + f[0]
                + "\r\nEMAIL:" + f[2] + "\r\nADR:;;1 Quay Street;" + f[3] + ";Nordland;;\r\nEND:VCARD\r\n"));
    const quint16 port = freePort();
    ServerProcess server(home.path(), port);

    // The first query waits up to 30 s because the server has to find and import the feeds after
    // it starts. The next query of the same list can then be compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(
        titles(port, "t=pc&s=lighthouse"), QStringList { "Lighthouse keeper retires" }, 30000);
    QCOMPARE(titles(port, "t=n&o=a&s=snow"), QStringList { "Snow on the hills" });
    // The contacts get a wait of their own instead of relying on the feeds being ready.
    QTRY_COMPARE_WITH_TIMEOUT(titles(port, "t=p&pl=Dahl"), QStringList { "Di Dahl" }, 30000);
    QVERIFY(page(port, "t=p&pl=Dahl").contains("mailto:di@example.org"));
    // Narrowing by family name, city and region: Ann Able's card says Oslo, so the same query with
    // Bergen finds nobody.
    QCOMPARE(titles(port, "t=p&o=s&pl=Able&pc=Oslo&ps=Nordland"), QStringList { "Ann Able" });
    QCOMPARE(titles(port, "t=p&o=s&pl=Able&pc=Bergen&ps=Nordland"), QStringList());

    // Switched off in the settings: the list's headlines leave; a feed added there answers.
    const QString settingsPath = home.filePath(QStringLiteral(".config/trawlix/sources.json"));
    // The existing settings are read, changed and written back while the server keeps running. The
    // server has to notice the change on its own, within the waits below.
    SourceSettings settings = readSourceSettings(settingsPath);
    settings.disabled = { QStringLiteral("feeds:newsboat") };
    settings.extra.insert(QStringLiteral("feeds"), QJsonArray { peer.url("/added.rss") });
    QVERIFY(writeSourceSettings(settingsPath, settings));
    // First waits until the headline from the switched-off list is gone, then until the added
    // feed's headline appears.
    QTRY_COMPARE_WITH_TIMEOUT(titles(port, "t=pc&s=lighthouse"), QStringList(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(titles(port, "t=pc&s=ferry"), QStringList { "Ferry timetable changes" }, 30000);
    // Only the feed list was switched off, so the contacts still answer.
    QCOMPARE(titles(port, "t=p&pl=Dahl"), QStringList { "Di Dahl" });
}

void TestOwnSources::freshAccountStaysOnThisMachine()
{
    // Without strace, the test is skipped rather than failed, because the check depends on a
    // record of the server's connect calls.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed (tools/setup.sh installs it)");
    QTemporaryDir home;
    const QString trace = home.filePath(QStringLiteral("connect.trace"));
    const quint16 port = freePort();
    {
        // strace -f also follows the server's child processes and threads. It records only connect
        // calls, into a file inside the temporary home.
        ServerProcess server(home.path(), port,
            { strace, QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=connect"),
                QStringLiteral("-o"), trace });
        // An empty list, rather than "no connection", means the server is up and has nothing to
        // show. The 30 s wait covers the slower start under strace.
        QTRY_COMPARE_WITH_TIMEOUT(titles(port, "t=pc&s=weather"), QStringList(), 30000);
        QTest::qWait(3000); // a few looks at the sources
        QCOMPARE(titles(port, "t=p&pl=Dahl"), QStringList());
    }
    // The server's scope has closed by this point, so the traced process has ended before the
    // trace file is read.
    QFile f(trace);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Matches the IPv4 and IPv6 addresses in strace's connect lines. Group 2 holds an IPv4 address
    // and group 3 an IPv6 one. Lines for other address families do not match and are skipped.
    static const QRegularExpression inet(QStringLiteral(
        "sa_family=AF_INET6?,.*?(inet_addr\\(\"([^\"]+)\"\\)|inet_pton\\(AF_INET6, \"([^\"]+)\")"));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = inet.match(line);
        if (!m.hasMatch())
            continue;
        const QString address = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        // Every network connect must go to 127.x.x.x or ::1. On failure, the message is the trace
        // line that broke the rule.
        QVERIFY2(
            address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1"), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestOwnSources)
#include "tst_server_ownsources.moc"
