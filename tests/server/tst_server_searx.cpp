// The server program's gateway against a real searx on loopback. searx knows no engine but two
// JSON engines of this test, so nothing leaves the machine.
#include "gadgetparser.h"
#include "testclient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace {

const QString kServer = QStringLiteral(TRAWLIX_BINARY_DIR "/server/trawlix-server");
// The folder holding searx's static files and templates. initTestCase skips the whole case when
// its templates folder is missing.
const QString kSearxShare = QStringLiteral("/usr/share/python3-searx");
// How long the server waits for searx, in milliseconds. It is passed as --upstream-timeout and
// also sizes search()'s own wait. It lies between loopweb's 4 s and loopnews's 60 s, which is what
// the row "searx slower than the gateway waits" depends on.
constexpr int kUpstreamTimeoutMs = 10000;

QString debianPython()
{
    // Debian's own interpreter: the first python3 on PATH may be one without Debian's modules.
    return qEnvironmentVariable("TRAWLIX_DEBIAN_PYTHON", QStringLiteral("/usr/bin/python3"));
}

quint16 freePort()
{
    QTcpServer probe;
    // Returns 0 when nothing could be bound.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The children talk to loopback peers only: no proxy of the caller's environment in between.
QProcessEnvironment loopbackEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes every variable whose name ends in _proxy, in any case, so http_proxy and HTTPS_PROXY
    // both go. Then it sets no_proxy to * in both spellings.
    for (const QString &key : env.keys()) {
        if (key.endsWith(QLatin1String("_proxy"), Qt::CaseInsensitive))
            env.remove(key);
    }
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("*"));
    env.insert(QStringLiteral("NO_PROXY"), QStringLiteral("*"));
    return env;
}

// A plain HTTP/1.0 GET, blocking; empty when nothing answered in time.
QByteArray httpGet(quint16 port, const QByteArray &target, int ms)
{
    // A single deadline covers both connecting and reading, so ms bounds the whole call.
    QDeadlineTimer deadline(ms);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(int(deadline.remainingTime())))
        return {};
    s.write("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // An HTTP/1.0 answer ends when the peer closes, so the loop reads until the socket disconnects
    // or the deadline passes. Each wait lasts at least 1 ms, so an expiring timer never passes
    // zero.
    while (!deadline.hasExpired() && s.state() == QAbstractSocket::ConnectedState) {
        s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        answer += s.readAll();
    }
    // A last readAll picks up any bytes that arrived along with the close.
    return answer + s.readAll();
}

// Returns the last 1500 bytes of a log for failure messages, or "(no log)" when the file cannot be
// opened.
QByteArray tail(const QString &logPath)
{
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return "(no log)";
    return f.readAll().right(1500);
}

// The search service behind searx's JSON engines: answers as the test says, noting each target.
class EngineServer : public QObject
{
public:
    // Results sends two items and Empty an empty item list. ServerError answers 500, Garbage
    // answers 200 with HTML instead of JSON, and Silent reads the request but never answers.
    enum class Mode { Results, Empty, ServerError, Garbage, Silent };

    EngineServer()
    {
        // Each accepted socket is parented to this object so reset() can find it with
        // findChildren. Its partial request is buffered under its pointer, and the buffer is
        // removed when the socket is destroyed.
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s]() { read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QObject::destroyed, this, [this, s]() { m_buffers.remove(s); });
            }
        });
        // The system picks the port. initTestCase checks that it is not 0.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }

    // Held connections are dropped, so that a silent case does not outlive its row.
    void reset(Mode next)
    {
        mode = next;
        // Clearing targets means each test row counts only its own requests.
        targets.clear();
        for (QTcpSocket *s : findChildren<QTcpSocket *>())
            s->abort();
    }

    // Read when each request is answered, so a reset between rows changes what the next request
    // gets.
    Mode mode = Mode::Results;
    // The request target (path and query) of each request that was read, in arrival order.
    QList<QByteArray> targets;

private:
    // Collects bytes until the blank line that ends the headers; any body is ignored. The target
    // is the second space-separated word of the request line, so "GET /web?q=red HTTP/1.1" records
    // "/web?q=red".
    void read(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        targets += buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        m_buffers.remove(s);
        QByteArray status = "200 OK";
        QByteArray body;
        switch (mode) {
        // The target is already recorded. The socket stays open with no answer until reset()
        // aborts it or the peer gives up.
        case Mode::Silent:
            return;
        case Mode::ServerError:
            status = "500 Internal Server Error";
            body = "{}";
            break;
        case Mode::Garbage:
            // HTML sent with status 200 and a JSON content type.
            body = "<html><body>Temporarily unavailable";
            break;
        case Mode::Empty:
            body = R"({"items":[]})";
            break;
        case Mode::Results:
            // The first item has markup and an ampersand in its name and a query string with & in
            // its link, to see how they come through. The second item has empty text.
            body = R"json({"items":[
                {"name":"Red <b>apples</b> & pears","link":"http://apples.test/a?x=1&y=2",
                 "text":"Fresh and crisp, from the orchard."},
                {"name":"Second","link":"https://second.test/","text":""}]})json";
            break;
        }
        // Content-Length is the byte count of the body. After writing, the socket is closed.
        s->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The engines searx is allowed: "loopweb" answers general searches within searx's own 4 s,
// "loopnews" news searches, waited for longer than the gateway waits for searx.
QByteArray searxSettings(quint16 port, quint16 enginePort)
{
    const QByteArray engine = "http://127.0.0.1:" + QByteArray::number(enginePort);
    // The @PORT@, @SHARE@ and @ENGINE@ placeholders are replaced below. initTestCase reads /config
    // to confirm that searx knows just the two engines listed here.
    QByteArray yml =
        "use_default_settings: false\n"
        "general:\n"
        "  debug: false\n"
        "  instance_name: \"trawlix-test\"\n"
        "  enable_stats: false\n"
        "search:\n"
        "  safe_search: 0\n"
        "  autocomplete: \"\"\n"
        "  default_lang: \"\"\n"
        "  ban_time_on_fail: 0\n"
        "  max_ban_time_on_fail: 0\n"
        "server:\n"
        "  port: @PORT@\n"
        "  bind_address: \"127.0.0.1\"\n"
        "  secret_key: \"trawlix-test-secret\"\n"
        "  base_url: false\n"
        "  image_proxy: false\n"
        "  http_protocol_version: \"1.0\"\n"
        "  method: \"GET\"\n"
        "ui:\n"
        "  static_path: \"@SHARE@/static\"\n"
        "  templates_path: \"@SHARE@/templates\"\n"
        "  default_theme: oscar\n"
        "  default_locale: \"\"\n"
        "outgoing:\n"
        "  request_timeout: 4.0\n"
        "  pool_connections: 4\n"
        "  pool_maxsize: 4\n"
        "locales:\n"
        "  en: English\n"
        "doi_resolvers:\n"
        "  oadoi.org: \"https://oadoi.org/\"\n"
        "default_doi_resolver: \"oadoi.org\"\n"
        "enabled_plugins: []\n"
        "engines:\n"
        "  - name: loopweb\n"
        "    engine: json_engine\n"
        "    shortcut: lw\n"
        "    categories: general\n"
        "    enable_http: true\n"
        "    timeout: 4.0\n"
        "    search_url: \"@ENGINE@/web?q={query}\"\n"
        "    results_query: items\n"
        "    url_query: link\n"
        "    title_query: name\n"
        "    content_query: text\n"
        "  - name: loopnews\n"
        "    engine: json_engine\n"
        "    shortcut: ln\n"
        "    categories: news\n"
        "    enable_http: true\n"
        "    timeout: 60.0\n"
        "    search_url: \"@ENGINE@/news?q={query}\"\n"
        "    results_query: items\n"
        "    url_query: link\n"
        "    title_query: name\n"
        "    content_query: text\n";
    yml.replace("@PORT@", QByteArray::number(port));
    yml.replace("@SHARE@", kSearxShare.toUtf8());
    yml.replace("@ENGINE@", engine);
    return yml;
}

} // namespace

class TestServerSearx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void resultsAreMapped_data();
    void resultsAreMapped();
    void failures_data();
    void failures();

private:
    GadgetPage search(const QByteArray &query);
    static void stop(QProcess *p);

    QTemporaryDir m_dir;
    EngineServer m_engine;
    std::unique_ptr<QProcess> m_searx;
    std::unique_ptr<QProcess> m_server;
    quint16 m_serverPort = 0;
};

void TestServerSearx::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_engine.port() != 0);
    {
        // The one-liner exits with sys.exit(False), code 0, when the interpreter can find searx,
        // and with code 1 when it cannot.
        QProcess probe;
        probe.start(debianPython(), {QStringLiteral("-c"),
                                     QStringLiteral("import importlib.util, sys; sys.exit(importlib.util.find_spec('searx') is None)")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("searx is not installed for %1 (Debian package searx)").arg(debianPython())));
        if (!QFile::exists(kSearxShare + QStringLiteral("/templates")))
            QSKIP(qPrintable(QStringLiteral("searx's templates are not in %1").arg(kSearxShare)));
    }

    // searx takes its port from the settings: a port that is taken meanwhile gets another try.
    const QString settingsPath = m_dir.filePath(QStringLiteral("settings.yml"));
    const QString log = m_dir.filePath(QStringLiteral("searx.log"));
    quint16 searxPort = 0;
    // Up to three attempts, each with a new port written into the settings. The loop stops as soon
    // as searxPort is set.
    for (int attempt = 0; attempt < 3 && !searxPort; ++attempt) {
        const quint16 port = freePort();
        QFile settings(settingsPath);
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(searxSettings(port, m_engine.port()));
        settings.close();

        // Replacing the pointer destroys the previous attempt's process.
        m_searx = std::make_unique<QProcess>();
        QProcessEnvironment env = loopbackEnvironment();
        env.insert(QStringLiteral("SEARX_SETTINGS_PATH"), settingsPath);
        env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
        m_searx->setProcessEnvironment(env);
        m_searx->setWorkingDirectory(m_dir.path());
        m_searx->setProcessChannelMode(QProcess::MergedChannels);
        // searx's merged output goes to searx.log, which tail() reads for failure messages.
        m_searx->setStandardOutputFile(log);
        m_searx->start(debianPython(), {QStringLiteral("-m"), QStringLiteral("searx.webapp")});
        QVERIFY2(m_searx->waitForStarted(30000), qPrintable(m_searx->errorString()));

        // Starting takes a while on a busy machine; the health page says when it is done.
        QDeadlineTimer ready(120000);
        // Polls /healthz until the answer ends in "OK", for up to 120 s. Each poll is bounded to 2
        // s, waitForFinished(250) paces the loop, and the loop ends early if searx exits.
        while (!ready.hasExpired() && m_searx->state() == QProcess::Running) {
            if (httpGet(port, "/healthz", 2000).endsWith("OK")) {
                searxPort = port;
                break;
            }
            m_searx->waitForFinished(250);
        }
        if (searxPort)
            break;
        // searx still running but silent is a failure. If it exited with the port already in use,
        // the loop tries a new port. Any other exit means searx cannot run here, and the whole
        // case is skipped.
        if (m_searx->state() == QProcess::Running)
            QFAIL(QByteArray("searx did not answer within 120 s:\n" + tail(log)).constData());
        if (!tail(log).contains("Address already in use"))
            QSKIP(QByteArray("searx cannot start here:\n" + tail(log)).constData());
    }
    QVERIFY2(searxPort, tail(log).constData());

    // Only the test's engines are known to searx.
    const QJsonObject config = QJsonDocument::fromJson(responseBody(httpGet(searxPort, "/config", 20000))).object();
    QStringList engines;
    for (const QJsonValue &e : config.value(QLatin1String("engines")).toArray())
        engines += e.toObject().value(QLatin1String("name")).toString();
    QCOMPARE(engines, (QStringList{QStringLiteral("loopweb"), QStringLiteral("loopnews")}));

    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(loopbackEnvironment());
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->start(kServer, {QStringLiteral("serve"), QStringLiteral("--db"), m_dir.filePath(QStringLiteral("index.sqlite")),
                              QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--upstream"),
                              QStringLiteral("http://127.0.0.1:%1").arg(searxPort), QStringLiteral("--upstream-timeout"),
                              QString::number(kUpstreamTimeoutMs)});
    QVERIFY2(m_server->waitForStarted(30000), qPrintable(m_server->errorString()));
    static const QRegularExpression serving(QStringLiteral(" on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    QDeadlineTimer started(60000);
    // Output is accumulated because that line may arrive in pieces. Polling ends after 60 s or
    // when the server exits.
    while (!started.hasExpired() && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(250);
        output += m_server->readAll();
        const auto match = serving.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_serverPort = quint16(match.captured(1).toUInt());
            break;
        }
    }
    QVERIFY2(m_serverPort, output.constData());
}

void TestServerSearx::stop(QProcess *p)
{
    // A null process or one that has already stopped is left alone. Otherwise it is terminated,
    // then killed if it has not finished within 10 s.
    if (!p || p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    if (!p->waitForFinished(10000)) {
        p->kill();
        p->waitForFinished(5000);
    }
}

void TestServerSearx::cleanupTestCase()
{
    stop(m_server.get());
    stop(m_searx.get());
}

void TestServerSearx::cleanup()
{
    // What searx and the server said, for a failure seen only in CI.
    if (QTest::currentTestFailed()) {
        qWarning("searx log:\n%s", tail(m_dir.filePath(QStringLiteral("searx.log"))).constData());
        if (m_server)
            qWarning("server output:\n%s", m_server->readAll().right(1500).constData());
    }
}

GadgetPage TestServerSearx::search(const QByteArray &query)
{
    GadgetPage page;
    // Connection or timeout problems come back in failure; any received page goes to gadgetParse.
    // The wait allows 20 s beyond the upstream timeout, so in the slow row the server's own
    // timeout fires first.
    RawClient c(m_serverPort);
    if (!c.connected()) {
        page.failure = QStringLiteral("not connected");
        return page;
    }
    // The request line carries no HTTP version.
    c.send("GET /wp-bin/search?" + query + "\r\n");
    if (!c.waitClosed(kUpstreamTimeoutMs + 20000)) {
        page.failure = QStringLiteral("no answer");
        return page;
    }
    return gadgetParse(c.received());
}

void TestServerSearx::resultsAreMapped_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("path");  // of the engine searx asked
    QTest::addColumn<QString>("words"); // the engine was asked for
    QTest::addColumn<QByteArray>("engineLabel");
    // t=w goes to the general engine, and t=n and t=pc go to the news engine. o=a keeps the words
    // as they are, o=o joins them with OR, and o=p quotes them as a phrase. engineLabel is
    // "SearXNG (" followed by the engine's name.
    QTest::newRow("web, all words") << QByteArray("t=w&o=a&s=red+apple") << QStringLiteral("/web")
                                    << QStringLiteral("red apple") << QByteArray("SearXNG (loopweb)");
    QTest::newRow("web, any word") << QByteArray("t=w&o=o&s=red+apple") << QStringLiteral("/web")
                                   << QStringLiteral("red OR apple") << QByteArray("SearXNG (loopweb)");
    QTest::newRow("news, phrase") << QByteArray("t=n&o=p&s=red+apple") << QStringLiteral("/news")
                                  << QStringLiteral("\"red apple\"") << QByteArray("SearXNG (loopnews)");
    // The query is percent-encoded: %2B%2B is "++", %26 is "&", %C3%A9 and %C3%A8 are "é" and "è",
    // and %3D is "=". The engine must receive them decoded.
    QTest::newRow("headlines, signs and accents") << QByteArray("t=pc&s=c%2B%2B+AT%26T+caf%C3%A9%3Dcr%C3%A8me")
                                                  << QStringLiteral("/news") << QStringLiteral("c++ AT&T café=crème")
                                                  << QByteArray("SearXNG (loopnews)");
}

void TestServerSearx::resultsAreMapped()
{
    QFETCH(QByteArray, query);
    QFETCH(QString, path);
    QFETCH(QString, words);
    QFETCH(QByteArray, engineLabel);
    m_engine.reset(EngineServer::Mode::Results);
    const GadgetPage page = search(query);
    QCOMPARE(page.failure, QString());
    QVERIFY2(page.status == ::PageStatus::Results, page.message.constData());
    QList<GadgetPage::Row> rows;
    // The row at adRow, if the page has one, is left out before the results are counted.
    for (qsizetype i = 0; i < page.rows.size(); ++i) {
        if (i != page.adRow)
            rows += page.rows.at(i);
    }
    QCOMPARE(rows.size(), 2);
    // The <b> tags are gone while the literal & stays, and the title and text are joined by a
    // carriage return. The second item's empty text leaves its title alone.
    QCOMPARE(QString::fromUtf8(rows.at(0).text), QStringLiteral("Red apples & pears\rFresh and crisp, from the orchard."));
    QCOMPARE(rows.at(0).link, QByteArray("http://apples.test/a?x=1&y=2"));
    QCOMPARE(QString::fromUtf8(rows.at(1).text), QStringLiteral("Second"));
    QCOMPARE(rows.at(1).link, QByteArray("https://second.test/"));
    QCOMPARE(page.engineLabel, engineLabel);

    // searx asked its engine once, for the user's words.
    QCOMPARE(m_engine.targets.size(), 1);
    // The recorded target has no host, so one is prefixed before parsing it as a URL.
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(m_engine.targets.first()));
    QCOMPARE(target.path(), path);
    // The q value is taken still encoded. '+' is turned into a space before percent-decoding, so a
    // space sent as either '+' or %20 compares as a space, while a literal plus arrives as %2B.
    QString q = QUrlQuery(target).queryItemValue(QStringLiteral("q"), QUrl::FullyEncoded);
    QCOMPARE(QUrl::fromPercentEncoding(q.replace(QLatin1Char('+'), QLatin1Char(' ')).toLatin1()), words);
}

void TestServerSearx::failures_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status"); // ::PageStatus
    QTest::addColumn<QByteArray>("messageStart");
    QTest::addColumn<QByteArray>("reason"); // searx's own words for what its engine did
    using M = EngineServer::Mode;
    // The expected message start for the general engine. The reason column holds searx's word for
    // the failure that follows it: error, crash or timeout.
    const QByteArray web = "The search engine could not be reached: loopweb (";
    QTest::newRow("engine answers 500") << QByteArray("t=w&s=red") << int(M::ServerError) << int(::PageStatus::Unreachable)
                                        << web << QByteArray("error");
    QTest::newRow("engine answers garbage") << QByteArray("t=w&s=red") << int(M::Garbage) << int(::PageStatus::Unreachable)
                                            << web << QByteArray("crash");
    QTest::newRow("engine unresponsive") << QByteArray("t=w&s=red") << int(M::Silent) << int(::PageStatus::Unreachable)
                                         << web << QByteArray("timeout");
    // searx would wait 60 s for its news engine: the gateway gives up at its own timeout.
    QTest::newRow("searx slower than the gateway waits")
        << QByteArray("t=n&s=red") << int(M::Silent) << int(::PageStatus::Unreachable)
        << QByteArray("The search engine did not answer in time.") << QByteArray();
    // An empty result is status Nothing. The empty messageStart and reason match any message.
    QTest::newRow("nothing found is no failure") << QByteArray("t=w&s=red") << int(M::Empty) << int(::PageStatus::Nothing)
                                                 << QByteArray() << QByteArray();
}

void TestServerSearx::failures()
{
    QFETCH(QByteArray, query);
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, messageStart);
    QFETCH(QByteArray, reason);
    // The mode is stored in the data table as an int and cast back here.
    m_engine.reset(EngineServer::Mode(mode));
    const GadgetPage page = search(query);
    QCOMPARE(page.failure, QString());
    QCOMPARE(int(page.status), status);
    QVERIFY2(page.message.startsWith(messageStart), page.message.constData());
    QVERIFY2(page.message.contains(reason), page.message.constData());
    // searx did ask its engine: the failure is the engine's, not the way to it.
    QCOMPARE(m_engine.targets.size(), 1);
    // Back to Results, which also aborts any silent connection, so later rows start from normal
    // answers.
    m_engine.reset(EngineServer::Mode::Results);
}

QTEST_MAIN(TestServerSearx)
#include "tst_server_searx.moc"
