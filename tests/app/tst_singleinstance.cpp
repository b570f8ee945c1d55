// One copy per user: a second start raises the first and exits; a killed copy's socket is taken over.
#include "platform/singleinstance.h"

#include "support/gadgetprocess.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Gadget = GadgetProcess;

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void secondStartRaisesTheFirst();
    void killedCopyIsReplaced();
    void peerLines();
    void privateFolderWithoutRuntimeDir_data();
    void privateFolderWithoutRuntimeDir();

private:
    // init() runs before each test and replaces this folder, which deletes the previous test's
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_env;
};

void TestSingleInstance::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString runtime = m_dir->filePath("runtime");
    QDir().mkpath(runtime);
    // The runtime folder is made owner-only, as it would normally be.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert("XDG_RUNTIME_DIR", runtime);
    m_env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
    m_env.insert("XDG_CONFIG_DIRS", m_dir->filePath("xdg"));
    m_env.insert("XDG_CACHE_HOME", m_dir->filePath("cache"));
    // The first start lays out the installation folder there, not in the real home.
    m_env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    // The offscreen platform lets the started copies show their windows without a display.
    m_env.insert("QT_QPA_PLATFORM", "offscreen");
    // Turns on info-level logging for trawlix, so the lines that waitFor and the log checks look
    // for are written.
    m_env.insert("QT_LOGGING_RULES", "trawlix.*.info=true");
}

void TestSingleInstance::secondStartRaisesTheFirst()
{
    Gadget first(m_env);
    first.process.start();
    // The first copy must have its window up before the second starts, so the second finds it
    // running.
    QVERIFY2(first.waitFor("main window shown"), first.log.constData());

    Gadget second(m_env);
    second.process.start();
    QVERIFY(second.process.waitForFinished(30000));
    // Standard error still unread when the process finished is added before the log is searched.
    second.log += second.process.readAllStandardError();
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    QVERIFY2(second.log.contains("already running"), second.log.constData());
    QVERIFY(!second.log.contains("main window shown")); // nothing of its own was shown

    QVERIFY2(first.waitFor("brought to the front on request"), first.log.constData());
    QCOMPARE(first.process.state(), QProcess::Running);
}

void TestSingleInstance::killedCopyIsReplaced()
{
    const QString socket = m_dir->filePath("runtime/trawlix.socket");
    {
        Gadget first(m_env);
        first.process.start();
        QVERIFY2(first.waitFor("main window shown"), first.log.constData());
        // A killed process gets no chance to clean up, so its socket file stays behind.
        first.process.kill();
        QVERIFY(first.process.waitForFinished(10000));
    }
    QVERIFY(QFileInfo::exists(socket)); // left behind

    Gadget next(m_env);
    next.process.start();
    // The next start must take over the stale socket rather than report a copy already running.
    QVERIFY2(next.waitFor("main window shown"), next.log.constData());
    QVERIFY(!next.log.contains("already running"));
}

void TestSingleInstance::peerLines()
{
    const QString name = m_dir->filePath("runtime/peer.socket");
    platform::SingleInstance running(name);
    // claim() is called before the test connects as a peer, and this instance must come out as
    // primary.
    QVERIFY(running.claim());
    QVERIFY(running.isPrimary());
    QSignalSpy raise(&running, &platform::SingleInstance::raiseRequested);
    QSignalSpy lines(&running, &platform::SingleInstance::messageReceived);

    QLocalSocket peer;
    peer.connectToServer(name);
    QVERIFY(peer.waitForConnected(5000));
    // Each line is handled on its own: "Web" arrives through messageReceived, while "raise" emits
    // raiseRequested and is not counted as a message.
    peer.write("Web\nraise\n");
    // A 400-character line closes the connection, so "News" after it is never delivered and the
    // message count stays 1.
    peer.write(QByteArray(400, 'x') + "\nNews\n"); // an over-long line ends the conversation
    peer.flush();
    QTRY_COMPARE(raise.count(), 1);
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.at(0).at(0).toByteArray(), QByteArray("Web"));
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(lines.count(), 1);
}

void TestSingleInstance::privateFolderWithoutRuntimeDir_data()
{
    QTest::addColumn<QString>("squatter"); // what stands at the shared folder's name first
    QTest::addColumn<bool>("sharedUsed");

    QTest::newRow("nothing there: made private") << QString() << true;
    QTest::newRow("a link to a folder is not taken") << QStringLiteral("link") << false;
    QTest::newRow("a plain file is not taken") << QStringLiteral("file") << false;
    QTest::newRow("another user's folder is not taken") << QStringLiteral("foreign") << false;
}

void TestSingleInstance::privateFolderWithoutRuntimeDir()
{
    QFETCH(QString, squatter);
    QFETCH(bool, sharedUsed);

    const QString tmp = m_dir->filePath("tmp");
    QDir().mkpath(tmp);
    // The shared folder name carries the user id, e.g. trawlix-1000 for uid 1000.
    const QString shared = tmp + QStringLiteral("/trawlix-%1").arg(::getuid());
    const QString cacheFolder = m_dir->filePath("cache/trawlix-run");
    if (squatter == QLatin1String("link")) {
        QDir().mkpath(m_dir->filePath("elsewhere"));
        QVERIFY(QFile::link(m_dir->filePath("elsewhere"), shared));
    } else if (squatter == QLatin1String("file")) {
        QFile f(shared);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (squatter == QLatin1String("foreign")) {
        // Only root can give a folder to another user, so the row is skipped otherwise.
        if (::getuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(::chown(QFile::encodeName(shared).constData(), 65534, 65534) == 0);
        // The foreign folder is even made writable by everyone, yet it must still not be used.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
    }

    QProcessEnvironment env = m_env;
    // With no XDG_RUNTIME_DIR, TMPDIR is where the shared folder is looked for; if something else
    // already stands there, the socket goes to cache/trawlix-run instead.
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", tmp);
    Gadget first(env);
    first.process.start();
    QVERIFY2(first.waitFor("main window shown"), first.log.constData());

    const QString folder = sharedUsed ? shared : cacheFolder;
    QVERIFY2(QFileInfo::exists(folder + "/trawlix.socket"), qPrintable(folder));
    // The socket is never put straight into the temporary folder.
    QVERIFY(!QFileInfo::exists(tmp + "/trawlix.socket"));
    struct stat st {};
    // lstat looks at the path itself, not a link target, so the chosen folder must be a real
    // directory owned by this user with exactly mode 0700.
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::getuid());
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    // A later start of the same user still finds the running copy.
    Gadget second(env);
    // A second start with the same environment must reach the first copy through whichever folder
    // was chosen.
    second.process.start();
    QVERIFY(second.process.waitForFinished(30000));
    second.log += second.process.readAllStandardError();
    QVERIFY2(second.log.contains("already running"), second.log.constData());
    QVERIFY2(first.waitFor("brought to the front on request"), first.log.constData());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
