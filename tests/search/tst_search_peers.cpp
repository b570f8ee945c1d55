// The transfer against real servers and proxies started on loopback: our strict HTTP/0.9 server,
// Python's http.server, tinyproxy and squid. The stored file must hold exactly the served bytes.
#include "peerprocess.h"
#include "search/httptransfer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A missing or unreadable file gives an empty array, so a failed download shows up as a size
// mismatch in fetch.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Succeeds only when every byte was written, so a short write counts as a failure to start the
// proxy.
bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Searches PATH first, then the extra folders, since tinyproxy and squid may sit in /usr/sbin when
// that is not on PATH.
QString findProgram(const QString &name, const QStringList &extra = {})
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, extra);
    return found;
}

// Squid run as root drops to the "proxy" user, which must be able to write its files.
void handToProxyUser(const QString &dir)
{
    // Only root can change the owner. Otherwise, or when there is no "proxy" user, the folder is
    // left as it is.
    if (::geteuid() != 0)
        return;
    const passwd *user = ::getpwnam("proxy");
    if (!user)
        return;
    const QByteArray path = QFile::encodeName(dir);
    if (::chown(path.constData(), user->pw_uid, user->pw_gid) != 0)
        qWarning("cannot hand %s to the proxy user", path.constData());
}

} // namespace

// Starts every peer once in initTestCase. A peer that cannot run records its reason in its own
// m_skip string, so only its rows are skipped and the rest still run.
class TestSearchPeers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fetch_data();
    void fetch();

private:
    bool startTinyproxy();
    bool startSquid();

    QTemporaryDir m_root; // the served files
    QTemporaryDir m_work; // proxy configurations, logs and the results
    peers::Peer m_strict;
    peers::Peer m_httpServer;
    peers::Peer m_tinyproxy;
    peers::Peer m_squid;
    QString m_skipStrict;
    QString m_skipHttpServer;
    QString m_skipTinyproxy;
    QString m_skipSquid;
};

void TestSearchPeers::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(m_work.isValid());
    QVERIFY(QFile::copy(
        QStringLiteral(TRAWLIX_TEST_DATA "/search/page.htm"), m_root.filePath(QStringLiteral("page.htm"))));

    const QString python = peers::python();
    if (!QFileInfo(python).isExecutable())
        QSKIP(qPrintable(
            QStringLiteral("%1 is missing: the peers of this test are Python programs").arg(python)));

    // The GIF is made by the peer script, and it must begin with the GIF89a signature before any
    // row fetches it.
    QProcess gif;
    gif.start(python,
        { peers::peerScript(), QStringLiteral("makegif"), m_root.filePath(QStringLiteral("ad.gif")) });
    QVERIFY(gif.waitForFinished(30000));
    QCOMPARE(gif.exitCode(), 0);
    QVERIFY(readFile(m_root.filePath(QStringLiteral("ad.gif"))).startsWith("GIF89a"));

    // No port is given, so start reads it from the server's output. For http.server, port "0" lets
    // it pick a free one, "-u" keeps Python's output unbuffered so the banner reaches the pipe,
    // and the banner reports the port.
    if (!m_strict.start(python, { peers::peerScript(), QStringLiteral("http09"), m_root.path() }))
        m_skipStrict = QStringLiteral("our HTTP/0.9 server did not start");
    if (!m_httpServer.start(python,
            { QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                m_root.path() }))
        m_skipHttpServer = QStringLiteral("python3 -m http.server did not start");
    // Both proxies forward to http.server, so they are started only when it runs; otherwise their
    // rows are skipped with one shared reason.
    if (m_skipHttpServer.isEmpty()) {
        // startTinyproxy may already have set a more exact reason, such as not being installed.
        // Only when it has not is the generic text with the process's error output used.
        if (!startTinyproxy() && m_skipTinyproxy.isEmpty())
            m_skipTinyproxy
                = QStringLiteral("tinyproxy did not start: ") + QString::fromLocal8Bit(m_tinyproxy.errors());
        // For squid, the reason is the last 2000 bytes of its cache log, which its configuration
        // places in the work folder.
        if (!startSquid() && m_skipSquid.isEmpty())
            m_skipSquid = QStringLiteral("squid did not start: ")
                + QString::fromLocal8Bit(
                    readFile(m_work.filePath(QStringLiteral("squid/cache.log"))).right(2000));
    } else {
        m_skipTinyproxy = m_skipSquid = QStringLiteral("the origin server of the proxies did not start");
    }
}

bool TestSearchPeers::startTinyproxy()
{
    const QString program = findProgram(QStringLiteral("tinyproxy"), { QStringLiteral("/usr/sbin") });
    if (program.isEmpty()) {
        m_skipTinyproxy = QStringLiteral("tinyproxy is not installed (Debian package tinyproxy)");
        return false;
    }
    // freePort only finds a port that is free at this moment. The proxy binds it later, and
    // Peer::start then waits until it accepts connections.
    const quint16 port = peers::freePort();
    const QString conf = m_work.filePath(QStringLiteral("tinyproxy.conf"));
    const QByteArray text = "Port " + QByteArray::number(port)
        + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Error\n";
    if (!writeFile(conf, text))
        return false;
    // "-d" keeps tinyproxy in the foreground, so the Peer holds the running process and can stop
    // it.
    return m_tinyproxy.start(program, { QStringLiteral("-d"), QStringLiteral("-c"), conf }, port);
}

bool TestSearchPeers::startSquid()
{
    QString program = findProgram(QStringLiteral("squid"), { QStringLiteral("/usr/sbin") });
    if (program.isEmpty()) {
        m_skipSquid = QStringLiteral("squid is not installed (Debian package squid)");
        return false;
    }
    const QString dir = m_work.filePath(QStringLiteral("squid"));
    if (!QDir().mkpath(dir))
        return false;
    ::chmod(QFile::encodeName(m_work.path()).constData(), 0755); // the proxy user must reach its folder
    const quint16 port = peers::freePort();
    const QByteArray d = QFile::encodeName(dir);
    // "cache deny all" makes squid fetch every request from the origin. The stored file therefore
    // always comes from http.server through the proxy.
    const QByteArray text = "http_port 127.0.0.1:" + QByteArray::number(port) + "\n" + "pid_filename " + d
        + "/squid.pid\n" + "cache_log " + d + "/cache.log\n" + "access_log none\n" + "cache deny all\n"
        + "cache_mem 8 MB\n" + "http_access allow all\n" + "coredump_dir " + d + "\n" + "pinger_enable off\n"
        + "shutdown_lifetime 0 seconds\n" + "dns_nameservers 127.0.0.1\n";
    const QString conf = dir + QStringLiteral("/squid.conf");
    if (!writeFile(conf, text))
        return false;
    handToProxyUser(dir);
    // A service name of its own keeps this squid apart from any other one on the machine.
    const QString service = QStringLiteral("trawlix%1").arg(QCoreApplication::applicationPid());
    // "-N" keeps squid in the foreground under the Peer's process, and "-f" makes it use the
    // configuration written above.
    return m_squid.start(
        program, { QStringLiteral("-N"), QStringLiteral("-n"), service, QStringLiteral("-f"), conf }, port);
}

void TestSearchPeers::cleanupTestCase()
{
    // The proxies are stopped before the origin server they forward to.
    m_squid.stop();
    m_tinyproxy.stop();
    m_httpServer.stop();
    m_strict.stop();
}

void TestSearchPeers::fetch_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("file");
    for (const char *peer : { "strict", "http.server", "tinyproxy", "squid" }) {
        QTest::addRow("%s, text page", peer) << QString::fromLatin1(peer) << QStringLiteral("page.htm");
        QTest::addRow("%s, GIF", peer) << QString::fromLatin1(peer) << QStringLiteral("ad.gif");
    }
}

void TestSearchPeers::fetch()
{
    QFETCH(QString, peer);
    QFETCH(QString, file);

    // The two direct rows keep this default ProxyConfig. The proxy rows replace it with the
    // proxy's loopback address and port.
    ProxyConfig proxy;
    quint16 origin = m_httpServer.port();
    QString skip;
    if (peer == QLatin1String("strict")) {
        origin = m_strict.port();
        skip = m_skipStrict;
    } else if (peer == QLatin1String("http.server")) {
        skip = m_skipHttpServer;
    } else if (peer == QLatin1String("tinyproxy")) {
        skip = m_skipTinyproxy;
        // The origin is on this machine too: the proxy is to carry it all the same.
        proxy = { true, "127.0.0.1:" + QByteArray::number(m_tinyproxy.port()), false };
    } else {
        skip = m_skipSquid;
        proxy = { true, "127.0.0.1:" + QByteArray::number(m_squid.port()), false };
    }
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));

    TransferState state;
    state.gStopRequested = false;
    HttpTransfer transfer(state, [proxy] { return proxy; });
    QSignalSpy completed(&transfer, &HttpTransfer::completed);
    QSignalSpy failed(&transfer, &HttpTransfer::failed);
    const int socket = file.endsWith(QLatin1String(".gif")) ? 1 : 0;
    const QString target = m_work.filePath(file);
    // Removing the target first keeps a file from an earlier row from passing as this row's
    // result.
    QFile::remove(target);

    transfer.startTransfer(
        "http://127.0.0.1:" + QByteArray::number(origin) + '/' + file.toLatin1(), target, 0, socket);
    // Passes when completed arrives within 30 seconds or failed was emitted. The next line then
    // fails with the second argument of failed as its text.
    QVERIFY(completed.wait(30000) || !failed.isEmpty());
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(1).toString()));
    const QByteArray served = readFile(m_root.filePath(file));
    const QByteArray stored = readFile(target);
    // The sizes are compared first so that a mismatch prints both numbers. The byte comparison
    // then catches changed content without printing whole files.
    QCOMPARE(stored.size(), served.size());
    QVERIFY(stored == served);
    // After completion, the shared transfer state must no longer report itself busy.
    QVERIFY(!state.isBusy());
}

QTEST_GUILESS_MAIN(TestSearchPeers)
#include "tst_search_peers.moc"
