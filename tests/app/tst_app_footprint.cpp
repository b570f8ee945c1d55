// What the real program loads: Qt Multimedia and the audio libraries behind it only once a sound
// plays, so a user with sounds off never pays for them.
#include "support/gadgetprocess.h"
#include "support/gadgettestenv.h"
#include "support/loopbackserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The shared objects mapped into a process.
QByteArray mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

} // namespace

class TestFootprint : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void soundLibrariesLoadWithTheFirstSound_data();
    void soundLibrariesLoadWithTheFirstSound();

private:
    std::unique_ptr<GadgetTestEnv> m_user;
    std::unique_ptr<LoopbackServer> m_server;
    QProcessEnvironment m_env;
};

void TestFootprint::init()
{
    m_user = std::make_unique<GadgetTestEnv>();
    m_server = std::make_unique<LoopbackServer>();
    QVERIFY(m_server->listen());
    QFile page(QStringLiteral(TRAWLIX_TEST_DATA "/app/results.htm"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray body = page.readAll().replace("@PORT@", QByteArray::number(m_server->port()));
    m_server->respond = [body](const QByteArray &) { return LoopbackServer::Reply { body }; };
    m_user->setMirrorPort(m_server->port());
    // The sounds the package installs, in the user's folder.
    QDir().mkpath(m_user->install() + QStringLiteral("/resources"));
    for (const char *name : { "FGStart.wav", "FGSearchLEDs.wav", "FGLoop.wav" })
        QVERIFY(QFile::copy(QStringLiteral(TRAWLIX_BINARY_DIR "/resources/") + QLatin1String(name),
            m_user->install() + QStringLiteral("/resources/") + QLatin1String(name)));
    const QString runtime = m_user->filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_user->filePath(QStringLiteral("data")));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("trawlix.*.info=true"));
    // No audio device: the player must still load and play without failing.
    m_env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/trawlix-no-audio"));
}

void TestFootprint::cleanup()
{
    m_server.reset();
    m_user.reset();
}

void TestFootprint::soundLibrariesLoadWithTheFirstSound_data()
{
    QTest::addColumn<bool>("soundsOn");
    QTest::newRow("sounds off: a search with results loads nothing of audio") << false;
    QTest::newRow("sounds on: the search's start sound loads the player") << true;
}

void TestFootprint::soundLibrariesLoadWithTheFirstSound()
{
    QFETCH(bool, soundsOn);
    m_user->setUserValues("General", soundsOn ? "\"(GadgetSounds)\"=dword:00000001\r\n" : "");

    GadgetProcess gadget(m_env);
    gadget.process.start();
    QVERIFY2(gadget.waitFor("main window shown"), gadget.log.constData());
    const qint64 pid = gadget.process.processId();
    // Shown, before any sound: nothing of audio is mapped yet.
    QVERIFY(!mappedFiles(pid).contains("libQt6Multimedia"));

    // A search that shows its results (the advertisement is fetched once the page is read).
    QSignalSpy requests(m_server.get(), &LoopbackServer::requestReceived);
    GadgetProcess second(
        m_env, { QStringLiteral("--type"), QStringLiteral("web"), QStringLiteral("red apple") });
    second.process.start();
    QCOMPARE(second.finish(), 0);
    QVERIFY(QTest::qWaitFor([&] { return m_server->requests.size() >= 2; }, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests.at(1).startsWith("GET /ads/"), 10000);

    const QByteArray maps = mappedFiles(pid);
    QVERIFY(!maps.isEmpty());
    QCOMPARE(maps.contains("trawlix-sound.so"), soundsOn);
    QCOMPARE(maps.contains("libQt6Multimedia"), soundsOn);
    QCOMPARE(gadget.process.state(), QProcess::Running);
}

QTEST_MAIN(TestFootprint)
#include "tst_app_footprint.moc"
