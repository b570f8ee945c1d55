// The command line reaches the running gadget over the instance socket: a search starts there as
// Start would start it, --show brings it to the front, and with no gadget running one is started
// for the search.
#include "app/searchgadget.h"
#include "app/gadgetassembly.h"
#include "support/gadgetharness.h"
#include "support/gadgetprocess.h"
#include "support/gadgettestenv.h"
#include "support/loopbackserver.h"
#include "ui/form/searchform.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

using Gadget = GadgetProcess;

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void searchInTheRunningGadget();
    void showRaisesTheRunningGadget();
    void settingsOpensTheWindowOfTheRunningGadget();
    void settingsStartsAGadgetWhenNoneRuns();
    void searchStartsAGadgetWhenNoneRuns();
    void refusedCommandLines_data();
    void refusedCommandLines();
    void searchLineIgnoredWhileBusy();
    void startMakesFilesPrivate();

private:
    std::unique_ptr<GadgetTestEnv> m_user;
    std::unique_ptr<LoopbackServer> m_server;
    QProcessEnvironment m_env;
};

// Each test gets a fresh user folder and a loopback server that answers every request with an
// empty page. The mirror port points the gadget at that server.
void TestCommandLine::init()
{
    m_user = std::make_unique<GadgetTestEnv>(); // sets this process's XDG folders
    m_server = std::make_unique<LoopbackServer>();
    QVERIFY(m_server->listen());
    m_server->respond = [](const QByteArray &) { return LoopbackServer::Reply {"<html></html>"}; };
    m_user->setMirrorPort(m_server->port());
    const QString runtime = m_user->filePath("runtime");
    QDir().mkpath(runtime);
    // The runtime folder, where the instance socket lives, is made owner-only.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_env = QProcessEnvironment::systemEnvironment();
    // The child gadgets get these folders, the offscreen platform, and info logging for trawlix
    // categories, because the tests wait on log lines.
    m_env.insert("XDG_RUNTIME_DIR", runtime);
    m_env.insert("XDG_DATA_HOME", m_user->filePath("data"));
    m_env.insert("QT_QPA_PLATFORM", "offscreen");
    m_env.insert("QT_LOGGING_RULES", "trawlix.*.info=true");
}

void TestCommandLine::cleanup()
{
    m_server.reset();
    m_user.reset();
}

void TestCommandLine::searchInTheRunningGadget()
{
    // The first gadget must show its window before a second one is started, so the second finds it
    // running.
    Gadget first(m_env);
    first.process.start();
    QVERIFY2(first.waitFor("main window shown"), first.log.constData());
    // The spy is made only after the first gadget is up, so only requests caused by the second one
    // count.
    QSignalSpy requests(m_server.get(), &LoopbackServer::requestReceived);

    Gadget second(m_env, {"--type", "software", "image editor"});
    second.process.start();
    // The second process hands the search over and exits with 0.
    QCOMPARE(second.finish(), 0);
    QVERIFY(!second.log.contains("main window shown")); // nothing of its own was shown

    QVERIFY(requests.wait(30000));
    // Software searches carry the t=s type and a platform parameter, and the words are joined with
    // +.
    QCOMPARE(requests.at(0).at(0).toByteArray(),
             QByteArray("GET /wp-bin/search?t=s&sp=MS-Windows95&s=image+editor\r\n"));
    QCOMPARE(first.process.state(), QProcess::Running);
}

void TestCommandLine::showRaisesTheRunningGadget()
{
    Gadget first(m_env);
    first.process.start();
    QVERIFY2(first.waitFor("main window shown"), first.log.constData());

    Gadget second(m_env, {"--show"});
    second.process.start();
    QCOMPARE(second.finish(), 0);
    QVERIFY2(first.waitFor("brought to the front on request"), first.log.constData());
    // Raising the window sends nothing to the server.
    QVERIFY(m_server->requests.isEmpty());
}

void TestCommandLine::settingsOpensTheWindowOfTheRunningGadget()
{
    Gadget first(m_env);
    first.process.start();
    QVERIFY2(first.waitFor("main window shown"), first.log.constData());
    // Before the request, the running gadget has not shown its settings window.
    QVERIFY(!first.log.contains("settings window shown"));

    Gadget second(m_env, {"--settings"});
    second.process.start();
    QCOMPARE(second.finish(), 0);
    QVERIFY(!second.log.contains("main window shown")); // nothing of its own was shown
    QVERIFY2(first.waitFor("settings window shown"), first.log.constData());
    QCOMPARE(first.process.state(), QProcess::Running);
    QVERIFY(m_server->requests.isEmpty());
}

void TestCommandLine::settingsStartsAGadgetWhenNoneRuns()
{
    // With no gadget running, --settings starts one that shows the main window as well as the
    // settings window, and keeps running.
    Gadget only(m_env, {"--settings"});
    only.process.start();
    QVERIFY2(only.waitFor("settings window shown"), only.log.constData());
    QVERIFY2(only.log.contains("main window shown"), only.log.constData());
    QCOMPARE(only.process.state(), QProcess::Running);
}

void TestCommandLine::searchStartsAGadgetWhenNoneRuns()
{
    QSignalSpy requests(m_server.get(), &LoopbackServer::requestReceived);
    Gadget only(m_env, {"--type", "web", "red", "apple"});
    only.process.start();
    QVERIFY(requests.wait(30000));
    // A web search has the t=w type and ends with o=a, with no platform parameter.
    QCOMPARE(requests.at(0).at(0).toByteArray(), QByteArray("GET /wp-bin/search?t=w&s=red+apple&o=a\r\n"));
    QVERIFY2(only.log.contains("main window shown"), only.log.constData());
    QCOMPARE(only.process.state(), QProcess::Running);
}

void TestCommandLine::refusedCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("unknown type") << QStringList {"--type", "movies", "x"} << QByteArray("Usage: trawlix");
    QTest::newRow("missing words") << QStringList {"--type", "web"} << QByteArray("Usage: trawlix");
    QTest::newRow("settings with more") << QStringList {"--settings", "now"} << QByteArray("Usage: trawlix");
    // A single 300-letter word exceeds the length limit.
    QTest::newRow("too long") << QStringList {"--type", "web", QString(300, u'a')}
                              << QByteArray("the search words are too long");
}

void TestCommandLine::refusedCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    // Refused even with a gadget running: nothing reaches it.
    Gadget first(m_env);
    first.process.start();
    QVERIFY2(first.waitFor("main window shown"), first.log.constData());

    Gadget second(m_env, arguments);
    second.process.start();
    // A refused command line exits with 2 and prints why.
    QCOMPARE(second.finish(), 2);
    QVERIFY2(second.log.contains(message), second.log.constData());
    // The running gadget still answers, and only with what is asked now.
    Gadget third(m_env, {"--show"});
    third.process.start();
    QCOMPARE(third.finish(), 0);
    QVERIFY2(first.waitFor("brought to the front on request"), first.log.constData());
    QVERIFY(m_server->requests.isEmpty());
}

// In the assembled gadget: a search line that comes while a search runs changes nothing.
void TestCommandLine::searchLineIgnoredWhileBusy()
{
    GadgetHarness h;
    // The false in the reply keeps the page from ever ending, so the search stays busy.
    h.server().respond = [](const QByteArray &) {
        return LoopbackServer::Reply {"<html>", false}; // the page never ends: the search runs on
    };
    h.start();
    SearchGadget &gadget = h.gadget();
    FormState &form = h.assembly().formState();
    QSignalSpy requests(&h.server(), &LoopbackServer::requestReceived);

    // The message is emitted directly, in the form an instance socket message takes: search:, the
    // type, a tab, and the words.
    emit gadget.peerMessage("search:web\tred apple");
    QVERIFY(requests.wait(10000));
    QCOMPARE(requests.at(0).at(0).toByteArray(), QByteArray("GET /wp-bin/search?t=w&s=red+apple&o=a\r\n"));
    // Busy may only be set after the request has gone out, so QTRY waits for it.
    QTRY_VERIFY(gadget.isBusy());

    emit gadget.peerMessage("search:software\timage editor");
    // While busy, the second message leaves the type at web and the description field empty, and
    // sends no new request.
    QCOMPARE(form.fCurrentType, searchTypeIndex(SearchType::Web));
    QCOMPARE(h.assembly().form().text(SearchText::Description), QString());
    QVERIFY(gadget.isBusy());
    QCOMPARE(h.server().requests.size(), 1);
}

void TestCommandLine::startMakesFilesPrivate()
{
    // An installation and settings from an older version, readable by everyone.
    const mode_t before = ::umask(022);
    GadgetTestEnv::writeFile(m_user->install() + "/Searches/kettles/search.ini", "kettle");
    GadgetTestEnv::writeFile(m_user->install() + "/Delivery/User/search.htm", "<a href=x>x</a>");
    m_user->setUserValues("General", "\"(GadgetSounds)\"=dword:00000000\r\n");
    Gadget gadget(m_env, {});
    gadget.process.start();
    const bool shown = gadget.waitFor("main window shown");
    ::umask(before);
    QVERIFY2(shown, gadget.log.constData());

    QStringList paths { m_user->install(), m_user->filePath("config/Marbrook/Nimbra") };
    // The loop walks a copy of the list, because it appends every entry found, hidden ones
    // included, to paths.
    for (const QString &root : QStringList(paths)) {
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    // The gadget must have written its user.reg settings file.
    QVERIFY(paths.contains(m_user->filePath("config/Marbrook/Nimbra/user.reg")));
    for (const QString &path : std::as_const(paths)) {
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
        // lstat reports a symbolic link's own mode, so links are skipped.
        if (S_ISLNK(st.st_mode))
            continue;
        // No file or folder may keep any group or other permission bits; a failure prints the mode
        // in octal.
        QVERIFY2((st.st_mode & 077) == 0, qPrintable(QStringLiteral("%1 is %2").arg(path).arg(st.st_mode & 0777, 0, 8)));
    }
}

QTEST_MAIN(TestCommandLine)
#include "tst_app_commandline.moc"
