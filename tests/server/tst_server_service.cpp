// The server as the user service runs it: the refresh that keeps the index in step with the
// package lists, and a listening socket handed over by the service manager.
#include "server/importers.h"
#include "server/refresh.h"
#include "server/searchindex.h"
#include "testclient.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace server;

namespace {

const QString kServer = QStringLiteral(TRAWLIX_BINARY_DIR "/server/trawlix-server");

// One stanza in the Packages and status file format: name, version 1.0, section graphics, an
// optional Status line, and a summary with an indented continuation line. The blank line that ends
// it means stanzas can be joined into a file with several packages.
QByteArray stanza(const QByteArray &name, const QByteArray &summary, const QByteArray &status = {})
{
    QByteArray s = "Package: " + name + "\nVersion: 1.0\nSection: graphics\n";
    if (!status.isEmpty())
        s += "Status: " + status + "\n";
    return s + "Description: " + summary + "\n long text\n\n";
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first, so tests can write into lists/ or server/
    // directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

struct Run {
    int exitCode = -1;
    QByteArray log;
};

// Runs the server to completion with merged output, killing it after ms. exitCode is -1 whenever
// the process did not exit normally, including after that kill.
Run runServer(const QStringList &args, int ms = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kServer, args);
    Run r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.log = p.readAll();
    return r;
}

// Returns the index's sources as sorted file names. A failure to open comes back as a one-item
// list, so QCOMPARE shows the error.
QStringList titles(const QString &db)
{
    QString error;
    auto index = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
    if (!index)
        return { QStringLiteral("cannot open: ") + error };
    QStringList all;
    for (const QString &source : index->sources())
        all << QFileInfo(source).fileName();
    all.sort();
    return all;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The page the server at port answers for a software search, or what went wrong.
QByteArray softwarePage(quint16 port, const QByteArray &words)
{
    RawClient c(port);
    if (!c.connected())
        return "not connected";
    // The request line carries no HTTP version. A connection not closed within 20 s counts as a
    // failure.
    c.send("GET /wp-bin/search?t=s&s=" + words + "\r\n");
    if (!c.waitClosed(20000))
        return "not closed";
    return c.received();
}

} // namespace

class TestServerService : public QObject
{
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void refreshFollowsTheLists();
    void removedPackagesAreNoResults();
    void activation_data();
    void activation();
    void userServerOnMirrorListPort();
};

void TestServerService::plan_data()
{
    QTest::addColumn<QStringList>("lists"); // files in the lists folder
    QTest::addColumn<bool>("status"); // a dpkg status file exists
    QTest::addColumn<bool>("sample");
    QTest::addColumn<QStringList>("sources");

    // Of these apt files, only the two Packages lists, compressed or not, are expected as sources.
    // The release, Sources and lock files are not, and the sample comes last.
    const QStringList apt { "d_main_binary-amd64_Packages.lz4", "s_main_binary-amd64_Packages", "d_InRelease",
        "d_main_source_Sources.xz", "lock" };
    QTest::newRow("apt's package lists, not its other files")
        << apt << true << true
        << QStringList { "d_main_binary-amd64_Packages.lz4", "s_main_binary-amd64_Packages", "sample.csv" };
    // A lists folder without a package list falls back to the dpkg status file, listed before the
    // sample.
    QTest::newRow("no lists: the installed packages")
        << QStringList { "lock" } << true << true << QStringList { "status", "sample.csv" };
    QTest::newRow("no lists, no dpkg: the sample alone")
        << QStringList {} << false << true << QStringList { "sample.csv" };
    // With a list present, status is not a source. Without sample.csv, nothing is planned for it.
    QTest::newRow("no sample installed")
        << QStringList { "x_Packages" } << true << false << QStringList { "x_Packages" };
}

void TestServerService::plan()
{
    QFETCH(QStringList, lists);
    QFETCH(bool, status);
    QFETCH(bool, sample);
    QFETCH(QStringList, sources);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("lists"));
    for (const QString &name : lists)
        writeFile(dir.filePath("lists/" + name), stanza("p", "a package"));
    if (status)
        writeFile(dir.filePath("status"), stanza("p", "a package", "install ok installed"));
    if (sample)
        writeFile(dir.filePath("sample.csv"), "s,GIMP,https://www.gimp.org/,Image editor,,40\n");

    const RefreshPlan got
        = planRefresh(dir.filePath("lists"), dir.filePath("status"), dir.filePath("sample.csv"));
    QStringList names;
    for (const QString &source : got.sources)
        names << QFileInfo(source).fileName();
    QCOMPARE(names, sources);
    // The index format first, then a line per source, then the installed packages when they
    // are not a source themselves.
    QVERIFY(got.fingerprint.startsWith(indexFormatLine()));
    // In the first row there are 3 sources, and status exists but is not one of them, so 1 + 3 + 1
    // = 5 newlines. In the second row status is a source, so 1 + 2 = 3.
    QCOMPARE(
        got.fingerprint.count('\n'), 1 + sources.size() + (status && !sources.contains("status") ? 1 : 0));
}

void TestServerService::refreshFollowsTheLists()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("server/index.sqlite");
    const QString lists = dir.filePath("lists");
    // Every other input points at a path that does not exist, so only the two lists and the sample
    // feed the index.
    const QStringList args { "refresh", "--db", db, "--lists", lists, "--dpkg-status", dir.filePath("none"),
        "--sample", dir.filePath("sample.csv"), "--dpkg-info", dir.filePath("none"), "--applications",
        dir.filePath("none"), "--metainfo", dir.filePath("none") };
    writeFile(lists + "/a_main_binary-amd64_Packages", stanza("gimp", "GNU Image Manipulation Program"));
    writeFile(
        lists + "/b_main_binary-amd64_Packages", stanza("krita", "pixel-based image manipulation program"));
    writeFile(dir.filePath("sample.csv"), "s,Inkscape,https://inkscape.org/,Vector graphics editor.,,30\n");

    // First start: everything is imported and the marker written.
    Run r = runServer(args);
    QVERIFY2(r.exitCode == 0, r.log.constData());
    QVERIFY2(r.log.contains("because there is no index yet"), r.log.constData());
    QCOMPARE(titles(db),
        (QStringList { "a_main_binary-amd64_Packages", "b_main_binary-amd64_Packages", "sample.csv" }));
    // The marker file is written next to the database.
    QVERIFY(QFileInfo::exists(dir.filePath("server/indexed")));

    // Nothing changed: nothing is imported, the index file is left alone.
    const QDateTime written = QFileInfo(db).lastModified();
    r = runServer(args);
    QVERIFY2(r.exitCode == 0 && r.log.contains("up to date"), r.log.constData());
    QCOMPARE(QFileInfo(db).lastModified(), written);

    // apt replaces a list with one dated earlier than the index (its server's Last-Modified)
    // and drops another: both are noticed.
    writeFile(lists + "/a_main_binary-amd64_Packages.new",
        stanza("gimp", "GNU Image Manipulation Program")
            + stanza("mypaint", "paint program for digital painters"));
    QFile stale(lists + "/a_main_binary-amd64_Packages.new");
    QVERIFY(stale.open(QIODevice::ReadWrite));
    // The new list is dated 30 days back, older than the index, yet the run below must still
    // report that the lists changed.
    QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
    stale.close();
    QVERIFY(QFile::remove(lists + "/a_main_binary-amd64_Packages"));
    QVERIFY(
        QFile::rename(lists + "/a_main_binary-amd64_Packages.new", lists + "/a_main_binary-amd64_Packages"));
    QVERIFY(QFile::remove(lists + "/b_main_binary-amd64_Packages"));
    r = runServer(args);
    QVERIFY2(r.exitCode == 0, r.log.constData());
    QVERIFY2(r.log.contains("because the package lists changed"), r.log.constData());
    QString error;
    auto index = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
    QVERIFY2(index, qPrintable(error));
    QCOMPARE(index->documentCount(), 3); // gimp, mypaint, Inkscape: krita's list took it along
    index.reset();

    // An import that fails is not marked as done, so the next start tries again.
    writeFile(lists + "/c_main_binary-amd64_Packages.lz4", "not lz4 at all");
    // A list that cannot be decoded makes the run exit with 1.
    r = runServer(args);
    QCOMPARE(r.exitCode, 1);
    r = runServer(args);
    // The next start imports again, counting list a, the broken list c and the sample as 3
    // sources.
    QVERIFY2(r.log.contains("importing 3 sources"), r.log.constData());
    // Without the marker, the log gives "no import has finished yet" as the reason to import.
    QVERIFY(QFile::remove(dir.filePath("server/indexed")));
    r = runServer(args);
    QVERIFY2(r.log.contains("because no import has finished yet"), r.log.constData());

    // An index made by a version that made other documents of the same lists is made again.
    QVERIFY(QFile::remove(lists + "/c_main_binary-amd64_Packages.lz4"));
    r = runServer(args);
    QVERIFY2(r.exitCode == 0, r.log.constData());
    QFile marker(dir.filePath("server/indexed"));
    QVERIFY(marker.open(QIODevice::ReadOnly));
    const QByteArray fingerprint = marker.readAll();
    marker.close();
    QVERIFY(fingerprint.startsWith(indexFormatLine()));
    // Removing the index format line from the marker makes the index look as if a different format
    // had made it. That run rebuilds, and the run after it finds the index up to date.
    writeFile(marker.fileName(), fingerprint.mid(indexFormatLine().size()));
    r = runServer(args);
    QVERIFY2(r.exitCode == 0 && r.log.contains("because the index was made by an older version"),
        r.log.constData());
    r = runServer(args);
    QVERIFY2(r.exitCode == 0 && r.log.contains("up to date"), r.log.constData());
}

void TestServerService::removedPackagesAreNoResults()
{
    // dpkg's status file, imported when there are no lists, keeps the settings of removed packages.
    QTemporaryDir dir;
    const QString status = dir.filePath("status");
    writeFile(status,
        stanza("gimp", "image editor", "install ok installed")
            + stanza("krita", "image editor", "deinstall ok config-files")
            + stanza("mypaint", "image editor", "hold ok installed")
            + stanza("pinta", "image editor", "purge ok not-installed"));
    // Of the four stanzas, only the "install ok installed" and "hold ok installed" ones become
    // documents. The config-files and not-installed packages are dropped.
    const ImportResult r = importSource(status);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QStringList names;
    for (const Document &d : r.docs)
        names << d.title;
    names.sort();
    QCOMPARE(names, (QStringList { "gimp", "mypaint" }));
}

void TestServerService::activation_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("servesItsOwnPort");
    QTest::addColumn<QByteArray>("failure"); // a phrase of the log when the server must refuse to start

    // systemd-socket-activate listens on handedPort and passes the socket on. The test holds the
    // server's own port, so answers can only come through the handed socket.
    QTest::newRow("a socket handed over by systemd-socket-activate") << "systemd" << false << QByteArray();
    // LISTEN_PID=1 names a different process, so the server must ignore LISTEN_FDS and bind its
    // own port.
    QTest::newRow("variables meant for another process are ignored") << "otherpid" << true << QByteArray();
    // Descriptor 3 is opened on /dev/null. The server must exit with 1 and write this phrase to
    // its log.
    QTest::newRow("descriptor 3 that is no socket is refused")
        << "nosocket" << false << QByteArray("descriptor 3, which is no listening TCP socket");
}

void TestServerService::activation()
{
    QFETCH(QString, how);
    QFETCH(bool, servesItsOwnPort);
    QFETCH(QByteArray, failure);

    QTemporaryDir dir;
    const QString db = dir.filePath("index.sqlite");
    writeFile(dir.filePath("sample.csv"), "s,GIMP,https://www.gimp.org/,Image editor,,40\n");
    QVERIFY(runServer({ "index", "--db", db, dir.filePath("sample.csv") }).exitCode == 0);

    // The port the server would take itself is held by the test, unless the row wants it used.
    QTcpServer holder;
    quint16 ownPort = freePort();
    if (!servesItsOwnPort) {
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        ownPort = holder.serverPort();
    }
    // The port systemd-socket-activate listens on in the systemd row.
    const quint16 handedPort = freePort();
    const QStringList serve { "--db", db, "--port", QString::number(ownPort) };

    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    if (how == "systemd") {
        const QString activate = QStandardPaths::findExecutable("systemd-socket-activate");
        if (activate.isEmpty())
            QSKIP("systemd-socket-activate is not installed (Debian package systemd)");
        server.start(
            activate, QStringList { "-l", "127.0.0.1:" + QString::number(handedPort), kServer } + serve);
    } else {
        // The shell's own pid is the server's after exec.
        const QString pid = how == "otherpid" ? QStringLiteral("1") : QStringLiteral("$$");
        // "$0" receives the server path and "$@" the serve arguments. 3</dev/null opens descriptor
        // 3 on a file that is not a socket.
        server.start("/bin/sh",
            QStringList {
                "-c", "LISTEN_PID=" + pid + " LISTEN_FDS=1 exec \"$0\" \"$@\" 3</dev/null", kServer }
                + serve);
    }
    QVERIFY(server.waitForStarted());
    // Kills the server on every way out of the test, including a failed check.
    auto stop = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished();
    });

    // Rows with a failure phrase expect the server to refuse to start, so they wait for it to
    // exit.
    if (!failure.isEmpty()) {
        QVERIFY(server.waitForFinished(20000));
        const QByteArray log = server.readAll();
        QCOMPARE(server.exitCode(), 1);
        QVERIFY2(log.contains(failure), log.constData());
        return;
    }
    const quint16 port = servesItsOwnPort ? ownPort : handedPort;
    QByteArray page;
    // The server of the "otherpid" row binds its port itself, a moment after it starts.
    QTRY_VERIFY_WITH_TIMEOUT((page = softwarePage(port, "image+editor")).contains("<H1>GIMP</H1>"), 20000);
    // The server must still be running after answering. Otherwise its output is shown.
    QVERIFY2(server.state() == QProcess::Running, server.readAll().constData());
}

void TestServerService::userServerOnMirrorListPort()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("server/index.sqlite");
    writeFile(dir.filePath("sample.csv"), "s,GIMP,https://www.gimp.org/,Image editor,,40\n");
    // Under the usual umask the index still comes out private.
    const mode_t before = ::umask(022);
    const bool indexed = runServer({ "index", "--db", db, dir.filePath("sample.csv") }).exitCode == 0;
    ::umask(before);
    QVERIFY(indexed);
    QCOMPARE(QFileInfo(db).permissions()
            & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFileDevice::Permissions());

    // The machine hive names the installation folder; its mirror list names the user's port.
    const quint16 port = freePort();
    const QString install = dir.filePath("install");
    writeFile(dir.filePath("xdg/Marbrook/Nimbra/machine.reg"),
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n\"InstallDir\"=\""
            + install.toUtf8() + "\"\r\n");
    // The mirror list gives a loopback URL carrying the port chosen above.
    writeFile(install + "/Channels/mirrors.ini",
        "[Mirrors]\r\nSan Francisco=http://127.0.0.1:" + QByteArray::number(port) + "/wp-bin\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_DIRS points at the test's folder holding the machine hive. XDG_CONFIG_HOME points
    // at a folder the test never creates.
    env.insert("XDG_CONFIG_DIRS", dir.filePath("xdg"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    QProcess server;
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    // serve is started without --port, so an answer on the chosen port can only come from reading
    // the mirror list.
    server.start(kServer, { "serve", "--db", db });
    QVERIFY(server.waitForStarted());
    auto stop = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished();
    });
    QByteArray page;
    // Waits up to 20 s for the page and shows the server's output if it never comes.
    QTRY_VERIFY2_WITH_TIMEOUT((page = softwarePage(port, "image+editor")).contains("<H1>GIMP</H1>"),
        server.readAll().constData(), 20000);
}

QTEST_GUILESS_MAIN(TestServerService)
#include "tst_server_service.moc"
