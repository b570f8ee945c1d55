// The Debian package as a user gets it: the checks a distribution runs on it, and the programs
// unpacked into a scratch root and started from there, with an empty home and nothing from the
// source tree: the first start lays out the user's folder, the installed server (started as its
// systemd units start it) answers, and a search typed into the gadget ends in results.
//
// Needs TRAWLIX_DEB (tools/package.sh prints it; tools/test.sh sets it) and, for the gadget, an X
// server: ctest runs this under xvfb-run, and xdotool types as a user would.
#include <QDirIterator>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QByteArray all() const { return out + '\n' + err; }
};

Result run(
    const QString &program, const QStringList &args, const QProcessEnvironment &env = {}, int ms = 120000)
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    Result r;
    if (!p.waitForStarted()) {
        r.err = "cannot start " + program.toUtf8();
        return r;
    }
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Every path below dir, relative, sorted: what a program wrote.
QStringList listing(const QString &dir)
{
    QStringList all;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(dir).relativeFilePath(it.next());
    all.sort();
    return all;
}

// A program of the unpacked package, running, with what it said on its error channel.
struct Running {
    QProcess process;
    QByteArray log;

    Running(const QString &program, const QStringList &args, const QProcessEnvironment &env)
    {
        process.setProcessEnvironment(env);
        QObject::connect(
            &process, &QProcess::readyReadStandardError, [this] { log += process.readAllStandardError(); });
        process.start(program, args);
    }
    ~Running()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool waitFor(const QByteArray &line, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!log.contains(line) && t.elapsed() < ms && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(200);
            log += process.readAllStandardError();
        }
        return log.contains(line);
    }
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestPackageInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lintianFindsNoError();
    void controlFields();
    void desktopEntry();
    void icons();
    void metainfo();
    void manPages();
    void unitsVerify();
    void installedProgramsAnswer_data();
    void installedProgramsAnswer();
    void unusableInstallDirIsTold();
    void firstStartThenSearch();

private:
    QString path(const QString &inPackage) const { return m_root.filePath(inPackage.mid(1)); }
    QProcessEnvironment userEnvironment(const QString &home) const;

    QString m_deb;
    QTemporaryDir m_root;
    QTemporaryDir m_control;
    QTemporaryDir m_scratch;
};

void TestPackageInstall::initTestCase()
{
    m_deb = qEnvironmentVariable("TRAWLIX_DEB");
    if (m_deb.isEmpty())
        QSKIP("TRAWLIX_DEB does not name a package (tools/package.sh builds one; tools/test.sh sets it)");
    QVERIFY2(QFileInfo(m_deb).isFile(), qPrintable(m_deb));
    QVERIFY(QFileInfo(m_deb).fileName().contains(QRegularExpression("^trawlix_[0-9.]+_[a-z0-9]+\\.deb$")));
    Result r = run("dpkg-deb", { "-x", m_deb, m_root.path() });
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = run("dpkg-deb", { "-e", m_deb, m_control.path() });
    QVERIFY2(r.exitCode == 0, r.err.constData());
}

void TestPackageInstall::lintianFindsNoError()
{
    if (QStandardPaths::findExecutable("lintian").isEmpty())
        QFAIL("lintian is not installed (tools/setup.sh installs it)");
    const Result r = run("lintian", { "--fail-on", "error", "--tag-display-limit", "0", m_deb }, {}, 300000);
    qInfo().noquote() << "lintian:" << r.all().trimmed();
    QVERIFY2(r.exitCode == 0, r.all().constData());
    QVERIFY2(!r.out.contains("\nE: ") && !r.out.startsWith("E: "), r.out.constData());
}

void TestPackageInstall::controlFields()
{
    const QByteArray control = readFile(m_control.filePath("control"));
    QVERIFY(control.contains("Package: trawlix\n"));
    QVERIFY(control.contains("Section: web\n"));
    QVERIFY(control.contains("Priority: optional\n"));
    const QRegularExpressionMatch depends
        = QRegularExpression("^Depends: (.*)$", QRegularExpression::MultilineOption)
              .match(QString::fromUtf8(control));
    QVERIFY2(depends.hasMatch(), control.constData());
    // Computed from the programs' libraries, plus the fetcher the downloader runs.
    for (const char *needed : { "libqt6widgets6", "libqt6network6", "libsqlite3-0", "libc6", "wget" })
        QVERIFY2(depends.captured(1).contains(QLatin1String(needed)), qPrintable(depends.captured(1)));
    // Maintainer scripts only where a step needs one: enabling the user units, stopping the
    // users' servers before their program goes.
    QStringList scripts
        = QDir(m_control.path()).entryList({ "preinst", "postinst", "prerm", "postrm", "config" });
    scripts.sort();
    QCOMPARE(scripts, (QStringList { "postinst", "postrm", "prerm" }));
    QCOMPARE(readFile(m_control.filePath("conffiles")).trimmed(),
        QByteArray("/etc/xdg/Marbrook/Nimbra/machine.reg"));
}

void TestPackageInstall::desktopEntry()
{
    const QString entry = path("/usr/share/applications/trawlix.desktop");
    const Result r = run("desktop-file-validate", { entry });
    QVERIFY2(r.exitCode == 0 && r.out.isEmpty(), r.all().constData());
    const QByteArray text = readFile(entry);
    QVERIFY(text.contains("\nExec=trawlix\n"));
    QVERIFY(text.contains("\nIcon=trawlix\n"));
}

void TestPackageInstall::icons()
{
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        const QString file
            = path(QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/trawlix.png").arg(size));
        const QImage icon(file);
        QVERIFY2(!icon.isNull(), qPrintable(file));
        QCOMPARE(icon.size(), QSize(size, size));
        // Drawn, not blank: the corners are clear and the middle is not.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QVERIFY(qAlpha(icon.pixel(size / 2, size / 2)) == 255);
    }
    const QByteArray svg = readFile(path("/usr/share/icons/hicolor/scalable/apps/trawlix.svg"));
    QVERIFY(svg.contains("<svg") && svg.contains("viewBox=\"0 0 256 256\""));
}

void TestPackageInstall::metainfo()
{
    const QStringList files = QDir(path("/usr/share/metainfo")).entryList({ "*.metainfo.xml" });
    QCOMPARE(files.size(), 1);
    const QString file = path("/usr/share/metainfo/") + files.first();
    const Result r = run("appstreamcli", { "validate", "--no-net", file });
    QVERIFY2(r.exitCode == 0, r.all().constData());
    const QByteArray text = readFile(file);
    QVERIFY(text.contains("<launchable type=\"desktop-id\">trawlix.desktop</launchable>"));
    QVERIFY(text.contains("<screenshot type=\"default\">"));
}

void TestPackageInstall::manPages()
{
    for (const char *page : { "trawlix", "trawlix-server", "trawlix-downloader", "trawlix-pagecheck" }) {
        const QString file = path(QStringLiteral("/usr/share/man/man1/%1.1.gz").arg(QLatin1String(page)));
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MANWIDTH", "80");
        const Result r = run("man", { "--warnings", "-l", file }, env);
        QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), r.err.constData());
        QVERIFY2(r.out.contains("NAME"), r.out.constData());
    }
}

void TestPackageInstall::unitsVerify()
{
    // systemd-analyze checks that the programs exist; in the scratch root they are below it, so
    // the copies checked here name them there. Everything else is as shipped.
    const QString units = path("/usr/lib/systemd/user");
    const QStringList files = QDir(units).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files,
        (QStringList { "trawlix-refresh.service", "trawlix-refresh.timer", "trawlix-server.service",
            "trawlix-server.socket" }));
    QTemporaryDir checked;
    QStringList args { "verify", "--user" };
    for (const QString &name : files) {
        QByteArray text = readFile(units + '/' + name);
        const QByteArray bin = QFile::encodeName(path("/usr/bin/"));
        text.replace("=/usr/bin/", QByteArray("=" + bin));
        text.replace("=-/usr/bin/", QByteArray("=-" + bin));
        writeFile(checked.filePath(name), text);
        args << checked.filePath(name);
    }
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    // The units' Documentation= pages are looked up with man(1): the package's own.
    env.insert("MANPATH", path("/usr/share/man"));
    const Result r = run("systemd-analyze", args, env);
    // Warnings (an unknown key, a bad value) do not change the exit status: none may be printed.
    QVERIFY2(r.exitCode == 0 && r.out.isEmpty() && r.err.isEmpty(), r.all().constData());

    const QByteArray socket = readFile(units + "/trawlix-server.socket");
    // The address until the first start gives the user a port of their own.
    QVERIFY(socket.contains("\nListenStream=127.0.0.1:8479\n"));
    const QByteArray service = readFile(units + "/trawlix-server.service");
    QVERIFY(service.contains("\nExecStartPre=-/usr/bin/trawlix-server refresh\n"));
    QVERIFY(service.contains("\nExecStart=/usr/bin/trawlix-server serve\n"));
}

void TestPackageInstall::installedProgramsAnswer_data()
{
    QTest::addColumn<QString>("program");
    for (const char *name : { "trawlix", "trawlix-server", "trawlix-downloader", "trawlix-pagecheck" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestPackageInstall::installedProgramsAnswer()
{
    QFETCH(QString, program);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    const Result version = run(path("/usr/bin/") + program, { "--version" }, env);
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(version.out.startsWith(QByteArray(program.toUtf8() + ' ')), version.out.constData());
    const Result help = run(path("/usr/bin/") + program, { "--help" }, env);
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.size() > 100);
}

QProcessEnvironment TestPackageInstall::userEnvironment(const QString &home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS",
             "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "LISTEN_FDS", "LISTEN_PID" })
        env.remove(QLatin1String(name));
    env.insert("HOME", home);
    // The machine settings of the package, found where /etc/xdg would be.
    env.insert("XDG_CONFIG_DIRS", path("/etc/xdg"));
    // Beside the home, so that what a start writes into the home is all the home holds.
    const QString runtime = home + "-run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_LOGGING_RULES", "trawlix.*.info=true");
    if (!env.contains("DBUS_SESSION_BUS_ADDRESS"))
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return env;
}

void TestPackageInstall::unusableInstallDirIsTold()
{
    const QString home = m_scratch.filePath("home-unusable");
    QDir().mkpath(home);
    QProcessEnvironment env = userEnvironment(home);
    const QString hive = m_scratch.filePath("xdg-unusable/Marbrook/Nimbra/machine.reg");
    writeFile(hive,
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n\"InstallDir\"=\"\"\r\n");
    env.insert("XDG_CONFIG_DIRS", m_scratch.filePath("xdg-unusable"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QStringList before = listing(home);

    // The message box waits for the user; the same text goes to the error channel.
    Running gadget(path("/usr/bin/trawlix"), {}, env);
    QVERIFY2(gadget.waitFor("the setting \"InstallDir\" is empty"), gadget.log.constData());
    QVERIFY(gadget.log.contains(hive.toUtf8()));
    QVERIFY(!gadget.log.contains("main window shown"));
    QCOMPARE(listing(home), before);
}

void TestPackageInstall::firstStartThenSearch()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server: run under xvfb-run");
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QFAIL("xdotool is not installed (tools/setup.sh installs it)");
    const QString home = m_scratch.filePath("home");
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment env = userEnvironment(home);
    env.insert("QT_QPA_PLATFORM", "xcb");
    const QString folder = home + "/.local/share/trawlix";
    const QStringList packageFiles = listing(m_root.path());

    // First start: the gadget lays out the folder from the package's files.
    {
        Running gadget(path("/usr/bin/trawlix"), {}, env);
        QVERIFY2(gadget.waitFor("main window shown"), gadget.log.constData());
    }
    // The user's own server gets a port of its own, named in the user's mirror list.
    const QRegularExpressionMatch own
        = QRegularExpression("^\\[Mirrors\\]\r\nSan Francisco=http://127\\.0\\.0\\.1:(\\d+)/wp-bin\r\n$")
              .match(QString::fromLatin1(readFile(folder + "/Channels/mirrors.ini")));
    QVERIFY2(own.hasMatch(), readFile(folder + "/Channels/mirrors.ini").constData());
    const quint16 ownPort = quint16(own.captured(1).toUInt());
    QVERIFY(ownPort >= 10000 && ownPort < 30000);
    QCOMPARE(
        QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
    if (!QFileInfo("/run/systemd/system").isDir()) {
        // No service manager: the gadget started the installed server there, and the package's
        // removal stops it.
        auto answers = [ownPort]() {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, ownPort);
            return probe.waitForConnected(1000);
        };
        QTRY_VERIFY_WITH_TIMEOUT(answers(), 30000);
        QByteArray prerm = readFile(m_control.filePath("prerm"));
        QVERIFY(prerm.contains("\"/usr/bin/trawlix-server\""));
        const QByteArray staged = '"' + path("/usr/bin/trawlix-server").toUtf8() + '"';
        prerm.replace("\"/usr/bin/trawlix-server\"", staged);
        writeFile(m_scratch.filePath("prerm"), prerm);
        const Result removed = run("sh", { m_scratch.filePath("prerm"), "remove" }, env);
        QVERIFY2(removed.exitCode == 0, removed.all().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!answers(), 30000);
    }
    QVERIFY(QFileInfo(folder + "/Searches/results").isDir());
    QVERIFY(QFileInfo(folder + "/Delivery/User").isDir());
    const QStringList shipped = QDir(path("/usr/share/trawlix/resources")).entryList(QDir::Files);
    QVERIFY2(shipped.contains("Search.html") && shipped.contains("FGStart.wav") && shipped.size() == 9,
        qPrintable(shipped.join(' ')));
    for (const QString &name : shipped)
        QCOMPARE(
            readFile(folder + "/resources/" + name), readFile(path("/usr/share/trawlix/resources/") + name));
    QCOMPARE(QFileInfo(folder + "/RufoDownloader").symLinkTarget(), path("/usr/bin/trawlix-downloader"));

    // The user points the mirror at the server below and changes a sound; the help page goes.
    const quint16 port = freePort();
    const QByteArray mirrors
        = "[Mirrors]\r\nSan Francisco=http://127.0.0.1:" + QByteArray::number(port) + "/wp-bin\r\n";
    writeFile(folder + "/Channels/mirrors.ini", mirrors);
    writeFile(folder + "/resources/FGStart.wav", "my own start sound");
    QVERIFY(QFile::remove(folder + "/resources/Search.html"));

    // The installed server, run as its units run it: the service's commands, the socket's
    // listening socket (on a free port rather than 8479, which may be taken on this machine).
    const QByteArray service = readFile(path("/usr/lib/systemd/user/trawlix-server.service"));
    const QString pre = QRegularExpression("^ExecStartPre=-(\\S+) (.*)$", QRegularExpression::MultilineOption)
                            .match(QString::fromUtf8(service))
                            .captured(2);
    const QString serve = QRegularExpression("^ExecStart=(\\S+) (.*)$", QRegularExpression::MultilineOption)
                              .match(QString::fromUtf8(service))
                              .captured(2);
    QCOMPARE(pre, QStringLiteral("refresh"));
    QCOMPARE(serve, QStringLiteral("serve"));
    const Result refreshed = run(path("/usr/bin/trawlix-server"), { pre }, env, 300000);
    QVERIFY2(refreshed.exitCode == 0, refreshed.err.constData());
    // The installed sample is found beside the installed program.
    QVERIFY2(refreshed.err.contains(path("/usr/share/trawlix/sample/trawlix-sample.csv").toUtf8()),
        refreshed.err.constData());
    QVERIFY(QFileInfo::exists(folder + "/server/index.sqlite"));
    const QString activate = QStandardPaths::findExecutable("systemd-socket-activate");
    if (activate.isEmpty())
        QFAIL("systemd-socket-activate is not installed (Debian package systemd)");
    Running server(activate,
        { "-l", "127.0.0.1:" + QString::number(port), path("/usr/bin/trawlix-server"), serve }, env);

    // Second start: what the user changed stays, what went missing comes back.
    Running gadget(path("/usr/bin/trawlix"), {}, env);
    QVERIFY2(gadget.waitFor("main window shown"), gadget.log.constData());
    QCOMPARE(readFile(folder + "/Channels/mirrors.ini"), mirrors);
    QCOMPARE(readFile(folder + "/resources/FGStart.wav"), QByteArray("my own start sound"));
    QCOMPARE(readFile(folder + "/resources/Search.html"),
        readFile(path("/usr/share/trawlix/resources/Search.html")));

    // A search as a user makes it: software (by the peer line other programs use), the words
    // typed into the field, Enter.
    QLocalSocket peer;
    peer.connectToServer(env.value("XDG_RUNTIME_DIR") + "/trawlix.socket");
    QVERIFY(peer.waitForConnected(5000));
    peer.write("peer:Software\n");
    QVERIFY(peer.waitForBytesWritten(5000));
    peer.disconnectFromServer();
    const Result found = run("xdotool",
        { "search", "--sync", "--onlyvisible", "--limit", "1", "--name", "^Trawlix$" }, env, 30000);
    const QString window = QString::fromLatin1(found.out.trimmed());
    QVERIFY2(found.exitCode == 0 && !window.isEmpty(), found.err.constData());
    QVERIFY(run("xdotool", { "windowfocus", window }, env).exitCode == 0);
    QVERIFY(run("xdotool", { "type", "--delay", "40", "image editor" }, env).exitCode == 0);
    QVERIFY(run("xdotool", { "key", "Return" }, env).exitCode == 0);

    // The page arrives, and the advertisement it names is fetched, which the gadget does only
    // after the page has filled the results grid.
    const QString page = folder + "/Searches/results/results.htm";
    QTRY_VERIFY2_WITH_TIMEOUT(
        readFile(page).contains("<H1>GIMP</H1>"), QByteArray(gadget.log + server.log).constData(), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(folder + "/Searches/results/ad.gif").size() > 0,
        QByteArray(gadget.log + server.log).constData(), 30000);
    QVERIFY(readFile(page).contains("<SEARCHTEXT>image+editor</SEARCHTEXT>"));
    // The installed checker reads the page as the gadget did.
    const Result checked = run(path("/usr/bin/trawlix-pagecheck"), { "--type", "s", page }, env);
    QVERIFY2(checked.exitCode == 0, checked.err.constData());
    QVERIFY2(checked.out.contains("{\"text\": \"GIMP\\r"), checked.out.constData());

    // Nothing was written into the installed files.
    QCOMPARE(listing(m_root.path()), packageFiles);
}

QTEST_GUILESS_MAIN(TestPackageInstall)
#include "tst_package_install.moc"
