// The settings window and the window's menu in the assembled gadget, against a real hive in a
// temporary folder and a mock NetworkManager: every field is written under its value name, the
// next search follows the new server or proxy, refused input and Cancel leave every file as it was.
// A real tinyproxy shows which searches go through the proxy.
#include "app/desktoplinks.h"
#include "app/gadgetassembly.h"
#include "app/gadgetmenu.h"
#include "app/searchgadget.h"
#include "dialup/mockdialup.h"
#include "dialup/networkmanagerdialup.h"
#include "downloader/downloadersetup.h"
#include "search/peerprocess.h"
#include "search/searchrun.h"
#include "settings/moxabelregistry.h"
#include "settings/sourcesettings.h"
#include "support/diskfaults.h"
#include "support/gadgetharness.h"
#include "ui/settings/settingswindow.h"
#include "ui/settings/sourcespage.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Gives nullopt when the file cannot be opened, so a missing file differs from an empty one when
// files() snapshots are compared.
std::optional<QByteArray> fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// The exact texts pressSave collects; data rows list them in the order Save asks them, server
// before proxy.
const QString kServerQuestion = QStringLiteral("The search server did not answer its test. Save it anyway?");
const QString kProxyQuestion = QStringLiteral("The proxy did not answer its test. Save it anyway?");

// The upstream proxy beyond tinyproxy: answers every request with page once the whole request
// is in, so that its close never cuts what tinyproxy is still sending.
class Upstream : public QObject
{
public:
    // The body sent after a fixed HTTP/1.0 header; it is set after listen and before the search
    // that fetches it.
    QByteArray page;
    QByteArrayList requests; // the first line of each, with its CR LF

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection on each signal, since one newConnection can stand
            // for several sockets.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // Parenting each socket to this object frees it with the Upstream even if the peer
                // never disconnects.
                s->setParent(this);
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Bytes pile up per socket until the blank line that ends the header; the
                    // answered property keeps a later chunk from sending a second reply.
                    QByteArray &in = m_received[s];
                    in += s->readAll();
                    if (!in.contains("\r\n\r\n") || s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    requests << in.left(in.indexOf("\r\n") + 2);
                    s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + page);
                    // Data already written is sent before the close, so the whole page reaches the
                    // proxy.
                    s->disconnectFromHost();
                });
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_received;
};

// tinyproxy on loopback that refuses to carry anything to this machine, as a proxy elsewhere
// cannot reach it, and hands every other request to an upstream proxy: the test's own server,
// which answers for any host.
class RealProxy
{
public:
    // On failure, fills why with the reason and returns false; the caller turns that into a skip.
    bool start(quint16 upstream, QString *why)
    {
        const QString program = QStandardPaths::findExecutable(
            QStringLiteral("tinyproxy"), { QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin") });
        if (program.isEmpty()) {
            *why = QStringLiteral("tinyproxy is not installed (Debian package tinyproxy)");
            return false;
        }
        // A port nothing listens on yet, chosen for the proxy before its configuration is written.
        const quint16 port = peers::freePort();
        GadgetTestEnv::writeFile(m_dir.filePath(QStringLiteral("filter")), "^127\\.\n^localhost$\n^::1$\n");
        const QString conf = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
        GadgetTestEnv::writeFile(conf,
            "Port " + QByteArray::number(port) + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                + "Allow 127.0.0.1\nLogLevel Connect\nLogFile \"" + QFile::encodeName(log()) + "\"\n"
                + "Filter \"" + QFile::encodeName(m_dir.filePath(QStringLiteral("filter"))) + "\"\n"
                + "Upstream http 127.0.0.1:" + QByteArray::number(upstream) + "\n");
        // On a failed start, the proxy's own log is added to the reason, or nothing when the log
        // is absent.
        if (!m_peer.start(program, { QStringLiteral("-d"), QStringLiteral("-c"), conf }, port)) {
            *why = QStringLiteral("tinyproxy did not start: ")
                + QString::fromLocal8Bit(fileBytes(log()).value_or(""));
            return false;
        }
        return true;
    }
    // Host and port in the form the ProxyServer value and the proxy field expect.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_peer.port()); }
    // The request lines the proxy was asked for, from its log.
    QByteArrayList requests() const
    {
        QByteArrayList lines;
        for (const QByteArray &line : fileBytes(log()).value_or(QByteArray()).split('\n')) {
            // Keeps the text after the first "): " that follows the marker, so a line such as
            // "...]: Request (x): GET /a" gives "GET /a"; lines without the marker are skipped.
            const qsizetype at = line.indexOf("]: Request (");
            if (at >= 0)
                lines << line.mid(line.indexOf("): ", at) + 3);
        }
        return lines;
    }

private:
    QString log() const { return m_dir.filePath(QStringLiteral("tinyproxy.log")); }
    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed before the folder holding its configuration and
    // log.
    peers::Peer m_peer;
};

} // namespace

// Every test function gets a new harness and a restarted mock connection service from init; HOME
// and the message bus are set up once for the whole run.
class TestSettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fieldWrittenUnderItsName_data();
    void fieldWrittenUnderItsName();
    void nextSearchGoesToTheNewServer_data();
    void nextSearchGoesToTheNewServer();
    void nextSearchGoesThroughTheNewProxy();
    void proxyCarriesOnlyOtherMachinesSearches_data();
    void proxyCarriesOnlyOtherMachinesSearches();
    void soundsTakeEffectForTheNextSearch();
    void badInputRefused_data();
    void badInputRefused();
    void closingWithoutSaveWritesNothing_data();
    void closingWithoutSaveWritesNothing();
    void unwritableSettingsReported_data();
    void unwritableSettingsReported();
    void connectionsComeFromNetworkManager();
    void noNetworkManagerSaysSo();
    void unusableHiveFallsBackToTheIniFile();
    void testSaysWhetherAResultsPageCameBack_data();
    void testSaysWhetherAResultsPageCameBack();
    void testResultGoesWithItsValues_data();
    void testResultGoesWithItsValues();
    void saveAsksAboutAnUntestedServerOrProxy_data();
    void saveAsksAboutAnUntestedServerOrProxy();
    void openFolderShowsTheDownloads();
    void downloadFolderDefaultsToTheDesktops();
    void chosenDownloadFolderReachesTheDownloader_data();
    void chosenDownloadFolderReachesTheDownloader();
    void menuOpensByMouse_data();
    void menuOpensByMouse();
    void menuOpensByKeyboard_data();
    void menuOpensByKeyboard();
    void settingsLineOpensTheWindow();
    void menuEntriesLeadWhereTheySay_data();
    void menuEntriesLeadWhereTheySay();
    void controlsNamedAndInPageOrder();
    void webSearchEngineIsTestedAndReachesTheServer();
    void greenTextStandsOnDarkPanes();

private:
    // The settings window belongs to the harness's menu; control looks it up by objectName and
    // gives null when no child has that name.
    SettingsWindow &window() { return m_h->menu().settingsWindow(); }
    template <typename T> T *control(const char *name)
    {
        return window().findChild<T *>(QString::fromLatin1(name));
    }
    void openSettings();
    // A web search for words from an empty field, once the window is idle; false when it did not end.
    bool search(const QString &words);
    // Each edit is "objectName=value": a check box takes 0 or 1, a list the text of an entry. A
    // long text is pasted.
    void apply(const QStringList &edits);
    // Presses Save and answers every question it asks with Yes (or No); returns the questions.
    QStringList pressSave(bool yes = true);
    // Presses a Test button and waits for its answer.
    QString test(const char *button);
    QString userHive() const
    {
        return m_h->env().filePath(QStringLiteral("config/Marbrook/Nimbra/user.reg"));
    }
    QString mirrorFile() const { return m_h->env().install() + QStringLiteral("/Channels/mirrors.ini"); }
    // A new gadget with this mirror list ("PORT": the test's server) and these "Internet" values.
    void restart(QByteArray mirrors, const QByteArray &internet = {});
    // Counts only request lines with "/search?", so other requests to the same server do not count
    // as searches.
    qsizetype searchesAt(const LoopbackServer &server) const
    {
        return std::count_if(server.requests.cbegin(), server.requests.cend(),
            [](const QByteArray &line) { return line.contains("/search?"); });
    }
    // A snapshot of the user hive, the mirror list and the ini file, with nullopt for each one
    // that is missing, so equality shows that nothing was created, changed or removed.
    std::map<QString, std::optional<QByteArray>> files() const;

    // HOME points here for the whole run, which is why the default download folder is expected
    // below this folder.
    QTemporaryDir m_home;
    MockDialup m_nm;
    std::unique_ptr<GadgetHarness> m_h;
};

void TestSettingsWindow::initTestCase()
{
    // The download folder lies below the home folder: the test's own.
    QVERIFY(m_home.isValid());
    // Set before any gadget is built, so every harness reads this HOME.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    MockDialup::startBus();
}

void TestSettingsWindow::cleanupTestCase()
{
    MockDialup::stopBus();
}

void TestSettingsWindow::init()
{
    QString error;
    // The mock service is restarted per test, since some tests stop it.
    QVERIFY2(m_nm.start(&error), qPrintable(error));
    m_h = std::make_unique<GadgetHarness>();
    // A second city in the mirror list, served by nobody.
    GadgetTestEnv::writeFile(mirrorFile(),
        "[Mirrors]\r\nSan Francisco=http://127.0.0.1:" + QByteArray::number(m_h->server().port())
            + "/wp-bin\r\nOslo=http://127.0.0.1:1/wp-bin\r\n");
    m_h->start(15, m_nm.service.get());
    m_h->servePage(GadgetHarness::fixture(QStringLiteral("app/results.htm")));
}

void TestSettingsWindow::cleanup()
{
    // The harness uses the mock service, so it goes first.
    m_h.reset();
    m_nm.stop();
}

void TestSettingsWindow::restart(QByteArray mirrors, const QByteArray &internet)
{
    m_h.reset();
    m_h = std::make_unique<GadgetHarness>();
    // The new harness's server port is only known once it exists, so the file is written between
    // construction and start.
    GadgetTestEnv::writeFile(mirrorFile(), mirrors.replace("PORT", QByteArray::number(m_h->server().port())));
    if (!internet.isEmpty())
        m_h->env().setUserValues("Internet", internet);
    m_h->start(15, m_nm.service.get());
    m_h->servePage(GadgetHarness::fixture(QStringLiteral("app/results.htm")));
}

void TestSettingsWindow::openSettings()
{
    // Triggering the action is the same path the menu entry takes; the window may show a moment
    // later, hence QTRY.
    m_h->menu().settingsAction()->trigger();
    QTRY_VERIFY(window().isVisible());
}

bool TestSettingsWindow::search(const QString &words)
{
    // The advertisement of an earlier search may still be on its way.
    if (!QTest::qWaitFor([this] { return !m_h->gadget().isBusy(); }, 20000))
        return false;
    // The field is cleared so the new words do not join the last search's; a missing field is left
    // alone.
    if (auto *field = m_h->child<QLineEdit>(QStringLiteral("word")))
        field->clear();
    return m_h->searchFor(QStringLiteral("word"), words);
}

void TestSettingsWindow::apply(const QStringList &edits)
{
    for (const QString &edit : edits) {
        const qsizetype eq = edit.indexOf(u'=');
        const QString name = edit.left(eq);
        const QString value = edit.mid(eq + 1);
        QWidget *w = window().findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        if (auto *box = qobject_cast<QCheckBox *>(w)) {
            // A click only when the state differs, made near the left edge at mid height where the
            // indicator sits, and the result is checked afterwards.
            if (box->isChecked() != (value == QLatin1String("1")))
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            QCOMPARE(box->isChecked(), value == QLatin1String("1"));
        } else if (auto *list = qobject_cast<QComboBox *>(w)) {
            // The connections come from NetworkManager a moment after the window opens.
            QTRY_VERIFY2(list->findText(value, Qt::MatchExactly) >= 0, qPrintable(value));
            list->setCurrentIndex(list->findText(value, Qt::MatchExactly));
        } else if (auto *line = qobject_cast<QLineEdit *>(w)) {
            line->clear();
            // A value over 1000 characters is pasted in one keystroke; the field keeps at most
            // maxLength of it, and the check allows for that.
            if (value.size() > 1000) {
                QGuiApplication::clipboard()->setText(value);
                QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
                QCOMPARE(line->text(), value.left(line->maxLength()));
            } else {
                QTest::keyClicks(line, value);
                // Typed text must come out whole; widgets of other kinds are passed over without a
                // change.
                QCOMPARE(line->text(), value);
            }
        }
    }
}

QStringList TestSettingsWindow::pressSave(bool yes)
{
    QStringList asked;
    QTest::mouseClick(control<QPushButton>("cmdSave"), Qt::LeftButton);
    // Each answer Yes brings the next question at once; No ends them.
    for (int i = 0; i < 4; ++i) {
        QMessageBox *box = nullptr;
        // Older boxes with this name may still be children of the window, so the last visible one
        // is the current question.
        for (QMessageBox *b : window().findChildren<QMessageBox *>(QStringLiteral("msgSaveAnyway"))) {
            if (b->isVisible())
                box = b;
        }
        if (!box)
            break;
        asked << box->text();
        // Enter alone writes nothing.
        if (box->defaultButton() != box->button(QMessageBox::No))
            asked << QStringLiteral("(Yes is the default)");
        QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
    }
    return asked;
}

QString TestSettingsWindow::test(const char *button)
{
    // cmdTestProxy reports in lblProxyTest; any other button name is read from lblMirrorTest.
    auto *result = control<QLabel>(button == QByteArray("cmdTestProxy") ? "lblProxyTest" : "lblMirrorTest");
    QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    // Waits up to ten seconds for the label to leave "Testing…"; on timeout it returns "(no
    // answer)" instead of failing here.
    if (!QTest::qWaitFor([result] { return result->text() != QStringLiteral("Testing\u2026"); }, 10000))
        return QStringLiteral("(no answer)");
    return result->text();
}

std::map<QString, std::optional<QByteArray>> TestSettingsWindow::files() const
{
    // The ini file the settings store falls back to, as unusableHiveFallsBackToTheIniFile shows.
    const QString ini = m_h->env().filePath(QStringLiteral("config/parlowe.ini"));
    return { { userHive(), fileBytes(userHive()) }, { mirrorFile(), fileBytes(mirrorFile()) },
        { ini, fileBytes(ini) } };
}

void TestSettingsWindow::fieldWrittenUnderItsName_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    // A 1 is expected as "dword:00000001", a string in quotes, each followed by CR LF in the file.
    QTest::addColumn<QByteArray>("line"); // as the hive file holds it
    QTest::addColumn<QVariant>("readBack"); // a number or a string
    QTest::addColumn<QStringList>("asked"); // the questions of Save, each answered Yes

    QTest::newRow("sounds") << QStringList { "chkGadgetSounds=1" } << "General"
                            << "GadgetSounds" << QByteArray("\"(GadgetSounds)\"=dword:00000001")
                            << QVariant(1) << QStringList();
    QTest::newRow("proxy on") << QStringList { "chkProxyEnable=1", "txtProxyServer=proxy.example.net:3128" }
                              << "Internet"
                              << "ProxyEnable" << QByteArray("\"(ProxyEnable)\"=dword:00000001")
                              << QVariant(1) << QStringList { kProxyQuestion };
    // 249 letters plus ".net" make 253 characters, the longest host the window accepts; the
    // 254-character row of badInputRefused uses 250.
    const QByteArray longestHost = QByteArray(249, 'a') + ".net";
    QTest::newRow("proxy host of 253 characters")
        << QStringList { "chkProxyEnable=1", "txtProxyServer=" + QString::fromLatin1(longestHost) + ":3128" }
        << "Internet"
        << "ProxyServer" << QByteArray("\"(ProxyServer)\"=\"" + longestHost + ":3128\"")
        << QVariant(QByteArray(longestHost + ":3128")) << QStringList { kProxyQuestion };
    QTest::newRow("proxy server") << QStringList { "txtProxyServer=proxy.example.net:3128" } << "Internet"
                                  << "ProxyServer"
                                  << QByteArray("\"(ProxyServer)\"=\"proxy.example.net:3128\"")
                                  << QVariant(QByteArray("proxy.example.net:3128")) << QStringList();
    QTest::newRow("connect before searching")
        << QStringList { "chkUseAutoConnect=1", "cboConnectScript=Nimbra Net" } << "Internet"
        << "UseAutoConnect" << QByteArray("\"(UseAutoConnect)\"=dword:00000001") << QVariant(1)
        << QStringList();
    QTest::newRow("connection") << QStringList { "cboConnectScript=Office LAN" } << "Internet"
                                << "ConnectScript" << QByteArray("\"(ConnectScript)\"=\"Office LAN\"")
                                << QVariant(QByteArray("Office LAN")) << QStringList();
    QTest::newRow("hang up at close")
        << QStringList { "chkAutoDisconnectFetch=1" } << "Internet"
        << "autoDisconnectFetch" << QByteArray("\"(autoDisconnectFetch)\"=dword:00000001") << QVariant(1)
        << QStringList();
    QTest::newRow("listed city") << QStringList { "cboMirrorCity=Oslo" } << "Internet"
                                 << "MirrorCity" << QByteArray("\"(MirrorCity)\"=\"Oslo\"")
                                 << QVariant(QByteArray("Oslo")) << QStringList { kServerQuestion };
    // Typed with a trailing "/" but expected in the hive without it.
    const QByteArray offline = QFile::encodeName(m_home.filePath(QStringLiteral("Offline pages")));
    QTest::newRow("download folder") << QStringList { "txtDownloadFolder=" + QFile::decodeName(offline)
        + "/" } << "General"
                                     << "DownloadFolder"
                                     << QByteArray("\"(DownloadFolder)\"=\"" + offline + "\"")
                                     << QVariant(offline) << QStringList();
}

void TestSettingsWindow::fieldWrittenUnderItsName()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QByteArray, line);
    QFETCH(QVariant, readBack);
    QFETCH(QStringList, asked);

    openSettings();
    apply(edits);
    QCOMPARE(pressSave(), asked);
    QCOMPARE(control<QLabel>("lblErr")->text(), QString());
    QVERIFY(!window().isVisible());

    // A missing hive reads as empty, so the header and line checks below fail with the file's text
    // as message.
    const QByteArray hive = fileBytes(userHive()).value_or(QByteArray());
    QVERIFY2(hive.contains(QByteArray(
                 "[HKEY_CURRENT_USER\\SOFTWARE\\Marbrook\\Nimbra\\" + section.toLatin1() + "]\r\n")),
        hive.constData());
    QVERIFY2(hive.contains(QByteArray(line + "\r\n")), hive.constData());

    // A new store instance reads the file again instead of reusing the gadget's values in memory.
    MoxabelRegistry fresh;
    if (readBack.typeId() == QMetaType::Int) {
        // Preset to -7 so a read that leaves it untouched cannot pass; ReadLong is expected to
        // return 0 on success.
        qint32 value = -7;
        QCOMPARE(fresh.ReadLong(section, name, value), 0);
        QCOMPARE(value, readBack.toInt());
    } else {
        QCOMPARE(fresh.readStringValue(section, name), std::optional<QByteArray>(readBack.toByteArray()));
    }
}

void TestSettingsWindow::nextSearchGoesToTheNewServer_data()
{
    QTest::addColumn<bool>("other");
    QTest::newRow("a city of the list") << false;
    QTest::newRow("another server") << true;
}

void TestSettingsWindow::nextSearchGoesToTheNewServer()
{
    QFETCH(bool, other);
    LoopbackServer oslo;
    QVERIFY(oslo.listen());
    // Every request to this second server gets the empty-results page.
    oslo.respond = [](const QByteArray &) {
        return LoopbackServer::Reply { GadgetHarness::fixture("app/nothing.htm") };
    };
    const QByteArray osloBase = "http://127.0.0.1:" + QByteArray::number(oslo.port()) + "/wp-bin";

    const auto searches = [](const LoopbackServer &server) {
        return std::count_if(server.requests.cbegin(), server.requests.cend(),
            [](const QByteArray &line) { return line.contains("/search?"); });
    };
    // A search before the change goes to the first server.
    QVERIFY(search(QStringLiteral("red apple")));
    QCOMPARE(searches(m_h->server()), 1);

    // For the listed-city row, the list is rewritten so that Oslo points at the live second
    // server; the other row adds that server through the form.
    if (!other) {
        GadgetTestEnv::writeFile(mirrorFile(),
            "[Mirrors]\r\nSan Francisco=http://127.0.0.1:" + QByteArray::number(m_h->server().port())
                + "/wp-bin\r\nOslo=" + osloBase + "\r\n");
    }
    openSettings();
    if (other) {
        apply({ "cboMirrorCity=" + SettingsWindow::otherServerText(), "txtOtherCity=Bergen",
            "txtOtherUrl=" + QString::fromLatin1(osloBase) + "/" });
    } else {
        apply({ "cboMirrorCity=Oslo" });
    }
    // The new server was never tested, so Save asks once and pressSave answers Yes.
    QCOMPARE(pressSave(), QStringList { kServerQuestion });
    QCOMPARE(control<QLabel>("lblErr")->text(), QString());
    QVERIFY(!window().isVisible());
    if (other) {
        // Added to the list without the trailing "/", as the request builder appends its path.
        QVERIFY(fileBytes(mirrorFile())
                    .value_or(QByteArray())
                    .contains(QByteArray("\r\nBergen=" + osloBase + "\r\n")));
        QCOMPARE(
            MoxabelRegistry().readStringValue("Internet", "MirrorCity"), std::optional<QByteArray>("Bergen"));
    }

    QVERIFY(search(QStringLiteral("pear")));
    // After the change the second server gets exactly one request, with this line, and the first
    // server's count stays 1.
    QCOMPARE(oslo.requests.size(), 1);
    QCOMPARE(oslo.requests.at(0), QByteArray("GET /wp-bin/search?t=w&s=pear&o=a\r\n"));
    QCOMPARE(searches(m_h->server()), 1);
}

void TestSettingsWindow::nextSearchGoesThroughTheNewProxy()
{
    // A server elsewhere, known by name only: the proxy finds it.
    restart("[Mirrors]\r\nSan Francisco=http://search.example.net/wp-bin\r\n");
    // Plays the proxy: every request it receives is answered with the empty-results page.
    LoopbackServer proxy;
    QVERIFY(proxy.listen());
    proxy.respond = [](const QByteArray &) {
        return LoopbackServer::Reply { GadgetHarness::fixture("app/nothing.htm") };
    };

    openSettings();
    apply({ "chkProxyEnable=1", "txtProxyServer=127.0.0.1:" + QString::number(proxy.port()) });
    QCOMPARE(pressSave(), QStringList { kProxyQuestion });
    QVERIFY(!window().isVisible());

    QVERIFY(search(QStringLiteral("pear")));
    QCOMPARE(proxy.requests.size(), 1);
    // A request through the proxy names the whole URL, with the port 80 written out.
    QCOMPARE(proxy.requests.at(0),
        QByteArray("GET http://search.example.net:80/wp-bin/search?t=w&s=pear&o=a\r\n"));
    // Nothing at all reaches the harness server, not even a non-search request.
    QVERIFY(m_h->server().requests.isEmpty());
}

void TestSettingsWindow::proxyCarriesOnlyOtherMachinesSearches_data()
{
    // PORT is replaced by the harness server's port inside restart.
    QTest::addColumn<QByteArray>("server"); // the mirror's base URL; PORT: the test's server
    QTest::addColumn<bool>("proxyAnswers");
    QTest::addColumn<bool>("throughProxy");

    QTest::newRow("bundled server") << QByteArray("http://127.0.0.1:PORT/wp-bin") << true << false;
    QTest::newRow("localhost") << QByteArray("http://localhost:PORT/wp-bin") << true << false;
    QTest::newRow("another server") << QByteArray("http://search.example.net/wp-bin") << true << true;
    QTest::newRow("bundled server, proxy silent")
        << QByteArray("http://127.0.0.1:PORT/wp-bin") << false << false;
    QTest::newRow("another server, proxy silent")
        << QByteArray("http://search.example.net/wp-bin") << false << true;
}

void TestSettingsWindow::proxyCarriesOnlyOtherMachinesSearches()
{
    QFETCH(QByteArray, server);
    QFETCH(bool, proxyAnswers);
    QFETCH(bool, throughProxy);

    // Beyond the proxy, where the other servers are: whatever host is asked for, this one answers.
    Upstream beyond;
    QVERIFY(beyond.listen());
    RealProxy tinyproxy;
    // A free port nobody listens on, used as the proxy address when the proxy is to stay silent.
    QString proxy = QStringLiteral("127.0.0.1:%1").arg(peers::freePort());
    if (proxyAnswers) {
        QString why;
        if (!tinyproxy.start(beyond.port(), &why))
            QSKIP(qPrintable(why));
        proxy = tinyproxy.address();
    }
    // The proxy is switched on in the hive before the gadget starts.
    restart("[Mirrors]\r\nSan Francisco=" + server + "\r\n",
        "\"(ProxyEnable)\"=dword:00000001\r\n\"(ProxyServer)\"=\"" + proxy.toLatin1() + "\"\r\n");
    QByteArray page = GadgetHarness::fixture("app/results.htm");
    // The fixture holds @PORT@ where the harness server's port belongs; the page served beyond the
    // proxy gets it filled in.
    page.replace("@PORT@", QByteArray::number(m_h->server().port()));
    beyond.page = page;

    QVERIFY(search(QStringLiteral("pear")));
    const QByteArray asked = "/wp-bin/search?t=w&s=pear&o=a";
    // Read from the proxy's log after the search; empty when the proxy was never started.
    const QByteArrayList proxied = tinyproxy.requests();
    if (!throughProxy) {
        // Straight to the server, the proxy never asked, whether it answers or not.
        QCOMPARE(m_h->server().requests.value(0), "GET " + asked + "\r\n");
        QVERIFY2(proxied.isEmpty(), proxied.join('\n').constData());
        QVERIFY(beyond.requests.isEmpty());
        QTRY_VERIFY2(m_h->tipsShown.contains(QStringLiteral("Search completed. Displaying results.")),
            qPrintable(m_h->tipsShown.join(QStringLiteral(" | "))));
        QVERIFY(QFile::exists(m_h->resultsFile(QStringLiteral("results.htm"))));
        return;
    }
    // Through the proxy, the harness server receives no search at all.
    QCOMPARE(searchesAt(m_h->server()), 0);
    if (!proxyAnswers) {
        // The tip names what did not answer; the search server is not to blame.
        QTRY_COMPARE(m_h->tipText(), QStringLiteral("The proxy %1 did not answer.").arg(proxy));
        QVERIFY(!m_h->tipsShown.contains(SearchRun::kBundledServerDownTip));
        return;
    }
    // The proxy's log shows the request without the HTTP version; the upstream sees it forwarded
    // with " HTTP/1.0" after it.
    QCOMPARE(proxied, QByteArrayList { "GET http://search.example.net:80" + asked });
    QCOMPARE(beyond.requests.value(0), "GET http://search.example.net:80" + asked + " HTTP/1.0\r\n");
    QTRY_VERIFY2(m_h->tipsShown.contains(QStringLiteral("Search completed. Displaying results.")),
        qPrintable(m_h->tipsShown.join(QStringLiteral(" | "))));
    QVERIFY(QFile::exists(m_h->resultsFile(QStringLiteral("results.htm"))));
}

void TestSettingsWindow::soundsTakeEffectForTheNextSearch()
{
    QVERIFY(search(QStringLiteral("red apple")));
    // Sounds are off at first, so the first search plays nothing.
    QVERIFY(m_h->player().played.isEmpty());

    openSettings();
    apply({ "chkGadgetSounds=1" });
    // Save is clicked directly, since switching sounds on asks no question.
    QTest::mouseClick(control<QPushButton>("cmdSave"), Qt::LeftButton);
    QVERIFY(!window().isVisible());

    QVERIFY(search(QStringLiteral("pear")));
    // The next search, with sounds on, must play the start sound among others.
    QVERIFY2(!m_h->player().played.filter(QStringLiteral("FGStart.wav")).isEmpty(),
        qPrintable(m_h->player().played.join(u' ')));
}

void TestSettingsWindow::badInputRefused_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("message");

    const QString shape = QStringLiteral("Write the proxy as host:port, for example proxy.example.net:3128.");
    const QString port = QStringLiteral("The proxy port must be a number from 1 to 65535.");
    const QString url = QStringLiteral("The server address must be an http:// address with a host name, for "
                                       "example http://search.example.net/wp-bin.");
    const QString other = "cboMirrorCity=" + SettingsWindow::otherServerText();

    // 0 and 65536 lie just outside the accepted range named in the message.
    QTest::newRow("port 0") << QStringList { "chkProxyEnable=1", "txtProxyServer=proxy.example.net:0" }
                            << port;
    QTest::newRow("port 65536") << QStringList { "chkProxyEnable=1",
        "txtProxyServer=proxy.example.net:65536" }
                                << port;
    QTest::newRow("port not a number")
        << QStringList { "chkProxyEnable=1", "txtProxyServer=proxy.example.net:http" } << port;
    QTest::newRow("no proxy host") << QStringList { "chkProxyEnable=1", "txtProxyServer=:3128" } << shape;
    QTest::newRow("proxy on without a proxy") << QStringList { "chkProxyEnable=1" } << shape;
    QTest::newRow("proxy with a scheme")
        << QStringList { "chkProxyEnable=1", "txtProxyServer=http://proxy:3128" } << shape;
    QTest::newRow("ftp server") << QStringList { other, "txtOtherCity=Bergen",
        "txtOtherUrl=ftp://search.example.net/wp-bin" }
                                << url;
    QTest::newRow("server without a host")
        << QStringList { other, "txtOtherCity=Bergen", "txtOtherUrl=http:///wp-bin" } << url;
    QTest::newRow("server address with a blank")
        << QStringList { other, "txtOtherCity=Bergen", "txtOtherUrl=http://search.example.net/wp bin" }
        << url;
    QTest::newRow("server without a city")
        << QStringList { other, "txtOtherUrl=http://search.example.net/wp-bin" }
        << QStringLiteral("Enter a name for the new server.");
    QTest::newRow("city that would break the list")
        << QStringList { other, "txtOtherCity=Ber=gen", "txtOtherUrl=http://search.example.net/wp-bin" }
        << QStringLiteral("A server name cannot contain \"=\", \";\", \"[\" or \"]\".");
    QTest::newRow("city already listed")
        << QStringList { other, "txtOtherCity=oslo", "txtOtherUrl=http://search.example.net/wp-bin" }
        << QStringLiteral("There is already a server for oslo.");
    QTest::newRow("connect without a connection")
        << QStringList { "chkUseAutoConnect=1" }
        << QStringLiteral("Choose the connection to open before searching.");
    const QString hostLength = QStringLiteral("The proxy host name must be at most 253 characters long.");
    // 250 letters plus ".net" make 254 characters, one over the limit.
    QTest::newRow("proxy host of 254 characters")
        << QStringList { "chkProxyEnable=1", "txtProxyServer=" + QString(250, u'a') + ".net:3128" }
        << hostLength;
    // The pasted megabyte is cut to the field's maxLength by apply and is still refused for its
    // length, with or without the proxy switched on.
    QTest::newRow("1 MB pasted as the proxy")
        << QStringList { "chkProxyEnable=1", "txtProxyServer=" + QString(1024 * 1024, u'a') } << hostLength;
    QTest::newRow("1 MB pasted as a proxy not in use")
        << QStringList { "txtProxyServer=" + QString(1024 * 1024, u'a') } << hostLength;
    // The example in the message is the default download folder below the test's home.
    const QString fullPath = QStringLiteral("The download folder must be a full path, for example %1.")
                                 .arg(m_home.filePath(QStringLiteral("Downloads/Trawlix")));
    QTest::newRow("download folder not a full path")
        << QStringList { "txtDownloadFolder=Offline" } << fullPath;
    QTest::newRow("no download folder") << QStringList { "txtDownloadFolder=" } << fullPath;
    const QString file = m_home.filePath(QStringLiteral("a file"));
    // Created at data time, so the row's path names a real file, not a folder.
    GadgetTestEnv::writeFile(file, "not a folder");
    QTest::newRow("download folder that is a file")
        << QStringList { "txtDownloadFolder=" + file } << file + QStringLiteral(" is a file, not a folder.");
}

void TestSettingsWindow::badInputRefused()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, message);

    // Taken before the window opens, so any write by Save would show in the comparison.
    const auto before = files();
    openSettings();
    // Another field changed with it: nothing of the page is written either.
    apply(edits + QStringList { "chkGadgetSounds=1" });
    QTest::mouseClick(control<QPushButton>("cmdSave"), Qt::LeftButton);
    // The exact message is shown, the window stays open and not one of the three files changes.
    QCOMPARE(control<QLabel>("lblErr")->text(), message);
    QVERIFY(window().isVisible());
    QVERIFY(files() == before);
}

void TestSettingsWindow::closingWithoutSaveWritesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void TestSettingsWindow::closingWithoutSaveWritesNothing()
{
    QFETCH(bool, escape);
    // Stored values first, so reopening can show that they, not the abandoned edits, come back.
    m_h->env().setUserValues(
        "Internet", "\"(MirrorCity)\"=\"San Francisco\"\r\n\"(ProxyEnable)\"=dword:00000000\r\n");
    const auto before = files();

    openSettings();
    apply({ "chkGadgetSounds=1", "chkProxyEnable=1", "txtProxyServer=proxy.example.net:3128",
        "chkUseAutoConnect=1", "cboConnectScript=Office LAN", "chkAutoDisconnectFetch=1",
        "cboMirrorCity=" + SettingsWindow::otherServerText(), "txtOtherCity=Bergen",
        "txtOtherUrl=http://search.example.net/wp-bin" });
    if (escape)
        QTest::keyClick(control<QLineEdit>("txtOtherUrl"), Qt::Key_Escape);
    else
        QTest::mouseClick(control<QPushButton>("cmdCancel"), Qt::LeftButton);
    QVERIFY(!window().isVisible());
    QVERIFY(files() == before);

    // Opened again, the window shows the stored values, not the abandoned ones.
    openSettings();
    QVERIFY(!control<QCheckBox>("chkGadgetSounds")->isChecked());
    QVERIFY(!control<QCheckBox>("chkProxyEnable")->isChecked());
    QCOMPARE(control<QComboBox>("cboMirrorCity")->currentText(), QStringLiteral("San Francisco"));
}

void TestSettingsWindow::unwritableSettingsReported_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("read-only settings folder") << false;
    QTest::newRow("full disk") << true;
}

void TestSettingsWindow::unwritableSettingsReported()
{
    QFETCH(bool, fullDisk);
    // A stored 0 gives Save a real change to write.
    m_h->env().setUserValues("General", "\"(GadgetSounds)\"=dword:00000000\r\n");
    const auto before = files();

    openSettings();
    // The new server would go into the mirror list, which stays writable: it must be undone.
    apply({ "chkGadgetSounds=1", "cboMirrorCity=" + SettingsWindow::otherServerText(), "txtOtherCity=Bergen",
        "txtOtherUrl=http://search.example.net/wp-bin" });
    {
        std::unique_ptr<ReadOnlyFolder> readOnly;
        std::unique_ptr<FullDisk> full;
        if (fullDisk) {
            full = std::make_unique<FullDisk>();
            QVERIFY(full->active());
        } else {
            readOnly = std::make_unique<ReadOnlyFolder>(QFileInfo(userHive()).absolutePath());
            if (readOnly->writable())
                QSKIP("this file system lets root write to any folder");
        }
        // Yes to the untested-server question lets Save go on to the write that fails.
        QCOMPARE(pressSave(), QStringList { kServerQuestion });
    }
    const QString error = control<QLabel>("lblErr")->text();
    QVERIFY2(error.startsWith(QStringLiteral("The settings could not be saved: ")), qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral(" cannot be written. Nothing was changed.")), qPrintable(error));
    QVERIFY(window().isVisible());
    QVERIFY(files() == before);
    // Hidden files are listed too, so no temporary file left by the failed save can escape the
    // check.
    const QStringList leftovers
        = QDir(QFileInfo(userHive()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers, QStringList { QStringLiteral("user.reg") });
}

void TestSettingsWindow::connectionsComeFromNetworkManager()
{
    openSettings();
    QComboBox *list = control<QComboBox>("cboConnectScript");
    // The two connections arrive from the mock service after the window opens, so the count is
    // polled.
    QTRY_COMPARE(list->count(), 2);
    QCOMPARE(list->itemText(0), QStringLiteral("Nimbra Net"));
    QCOMPARE(list->itemText(1), QStringLiteral("Office LAN"));
    QCOMPARE(list->currentIndex(), -1); // no connection chosen yet
}

void TestSettingsWindow::noNetworkManagerSaysSo()
{
    // With the mock stopped, the label must explain it and the list stays empty.
    m_nm.mock->stop();
    openSettings();
    QTRY_VERIFY(!control<QLabel>("lblConnections")->text().isEmpty());
    QCOMPARE(control<QLabel>("lblConnections")->text(),
        QStringLiteral("The list of connections is not available: NetworkManager, the connection manager, "
                       "is not running, so the connection cannot be opened."));
    QCOMPARE(control<QComboBox>("cboConnectScript")->count(), 0);
}

void TestSettingsWindow::unusableHiveFallsBackToTheIniFile()
{
    // A hive the store cannot read at start is left alone; the values go where the store reads
    // them then.
    m_h.reset();
    m_h = std::make_unique<GadgetHarness>();
    // Junk written before start, so the store meets an unreadable hive on its first read.
    GadgetTestEnv::writeFile(userHive(), "not a registry file\r\n");
    m_h->start(15, m_nm.service.get());
    const QString ini = m_h->env().filePath(QStringLiteral("config/parlowe.ini"));
    openSettings();
    apply({ "chkGadgetSounds=1", "cboConnectScript=Office LAN" });
    QTest::mouseClick(control<QPushButton>("cmdSave"), Qt::LeftButton);
    QCOMPARE(control<QLabel>("lblErr")->text(), QString());
    // The hive is left byte for byte as it was; the values land in the ini file in this exact
    // form.
    QCOMPARE(fileBytes(userHive()), std::optional<QByteArray>("not a registry file\r\n"));
    QCOMPARE(fileBytes(ini),
        std::optional<QByteArray>("[Options]\r\n(GadgetSounds)= 1\r\nConnectScript=Office LAN\r\n"));
    MoxabelRegistry fresh;
    qint32 sounds = 0;
    QCOMPARE(fresh.ReadLong("General", "GadgetSounds", sounds), 0);
    QCOMPARE(sounds, 1);
    QCOMPARE(fresh.readStringValue("Internet", "ConnectScript"), std::optional<QByteArray>("Office LAN"));
}

void TestSettingsWindow::testSaysWhetherAResultsPageCameBack_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QString>("answer");
    // False only where the server lies on this machine and the Test answers at once without asking
    // anyone.
    QTest::addColumn<bool>("asked"); // whether the peer got the trial search

    const QString came = QStringLiteral("A results page came back.");
    QTest::newRow("results") << GadgetHarness::fixture("app/results.htm") << false << came << true;
    QTest::newRow("nothing matches") << GadgetHarness::fixture("app/nothing.htm") << false << came << true;
    QTest::newRow("some other page") << QByteArray("<html><body>It works!</body></html>\r\n") << false
                                     << QStringLiteral("An answer came back, but it is not a results page.")
                                     << true;
    QTest::newRow("through the proxy") << GadgetHarness::fixture("app/results.htm") << true << came << true;
    QTest::newRow("through the proxy, server on this machine")
        << GadgetHarness::fixture("app/results.htm") << true
        << QStringLiteral("The chosen server is on this machine and is reached without the proxy; choose "
                          "another server to test the proxy.")
        << false;
}

void TestSettingsWindow::testSaysWhetherAResultsPageCameBack()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, throughProxy);
    QFETCH(QString, answer);
    QFETCH(bool, asked);

    LoopbackServer peer; // the proxy, or the server itself
    QVERIFY(peer.listen());
    peer.respond = [page](const QByteArray &) { return LoopbackServer::Reply { page }; };
    // Through the proxy: a server the proxy knows by name, or one on this machine.
    const QByteArray base = throughProxy
        ? (asked ? QByteArray("http://search.example.net:8000")
                 : "http://127.0.0.1:" + QByteArray::number(m_h->server().port()))
        : "http://127.0.0.1:" + QByteArray::number(peer.port());

    openSettings();
    apply({ "cboMirrorCity=" + SettingsWindow::otherServerText(), "txtOtherCity=Bergen",
        "txtOtherUrl=" + QString::fromLatin1(base) + "/wp-bin" });
    if (throughProxy)
        apply({ "txtProxyServer=127.0.0.1:" + QString::number(peer.port()) });
    QLabel *result = control<QLabel>(throughProxy ? "lblProxyTest" : "lblMirrorTest");
    QTest::mouseClick(control<QPushButton>(throughProxy ? "cmdTestProxy" : "cmdTestMirror"), Qt::LeftButton);
    // The answer is there as soon as the click returns, and neither the peer nor the harness
    // server was asked.
    if (!asked) {
        QCOMPARE(result->text(), answer);
        QVERIFY(peer.requests.isEmpty());
        QVERIFY(m_h->server().requests.isEmpty());
        return;
    }
    // The click returns before the answer: the window is never held while the server is asked.
    QCOMPARE(result->text(), QStringLiteral("Testing\u2026"));
    QTRY_COMPARE_WITH_TIMEOUT(result->text(), answer, 10000);
    QCOMPARE(peer.requests.size(), 1);
    // Through the proxy the request line holds the whole URL; straight to the server it holds only
    // the path; both carry ServerCheck's trial word.
    const QByteArray expected = (throughProxy ? "GET " + base + "/wp-bin" : QByteArray("GET /wp-bin"))
        + "/search?t=w&s=" + ServerCheck::trialWord().toLatin1() + "&o=a\r\n";
    QCOMPARE(peer.requests.at(0), expected);
    // A test saves nothing.
    QVERIFY(!QFile::exists(userHive()));
}

void TestSettingsWindow::testResultGoesWithItsValues_data()
{
    QTest::addColumn<QStringList>("setup"); // PORT: the test's server; PROXY: a proxy that answers
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("change");
    // True where the change leaves the Test's answer on screen, false where the label must be
    // emptied.
    QTest::addColumn<bool>("stays");

    const QString came = QStringLiteral("A results page came back.");
    const QString other = "cboMirrorCity=" + SettingsWindow::otherServerText();
    const QStringList newServer { other, "txtOtherCity=Bergen", "txtOtherUrl=http://127.0.0.1:PORT/wp-bin" };
    const QStringList elsewhere { other, "txtOtherCity=Bergen",
        "txtOtherUrl=http://search.example.net/wp-bin", "txtProxyServer=127.0.0.1:PROXY" };

    QTest::newRow("server, then Other server")
        << QStringList() << QByteArray("cmdTestMirror") << came << QStringList { other } << false;
    QTest::newRow("server, then another city") << QStringList() << QByteArray("cmdTestMirror") << came
                                               << QStringList { "cboMirrorCity=Oslo" } << false;
    QTest::newRow("new server, address edited")
        << newServer << QByteArray("cmdTestMirror") << came
        << QStringList { "txtOtherUrl=http://127.0.0.1:PORT/wp-bin/x" } << false;
    QTest::newRow("refused address, address edited")
        << QStringList { other, "txtOtherCity=Bergen" } << QByteArray("cmdTestMirror")
        << QStringLiteral("The server address must be an http:// address with a host name, for example "
                          "http://search.example.net/wp-bin.")
        << QStringList { "txtOtherUrl=http://127.0.0.1:PORT/wp-bin" } << false;
    QTest::newRow("server through the proxy, proxy switched off")
        << elsewhere + QStringList { "chkProxyEnable=1" } << QByteArray("cmdTestMirror") << came
        << QStringList { "chkProxyEnable=0" } << false;
    QTest::newRow("proxy, proxy edited") << elsewhere << QByteArray("cmdTestProxy") << came
                                         << QStringList { "txtProxyServer=127.0.0.1:1" } << false;
    QTest::newRow("proxy, server changed")
        << elsewhere << QByteArray("cmdTestProxy") << came << QStringList { "cboMirrorCity=Oslo" } << false;
    // What the Test did not depend on leaves its result in place.
    QTest::newRow("new server, renamed")
        << newServer << QByteArray("cmdTestMirror") << came << QStringList { "txtOtherCity=Bodo" } << true;
    QTest::newRow("server, sounds switched on") << QStringList() << QByteArray("cmdTestMirror") << came
                                                << QStringList { "chkGadgetSounds=1" } << true;
    // The proxy's Test answers whether or not the proxy is switched on, so switching it on keeps
    // the answer.
    QTest::newRow("proxy, switched on")
        << elsewhere << QByteArray("cmdTestProxy") << came << QStringList { "chkProxyEnable=1" } << true;
}

void TestSettingsWindow::testResultGoesWithItsValues()
{
    QFETCH(QStringList, setup);
    QFETCH(QByteArray, button);
    QFETCH(QString, answer);
    QFETCH(QStringList, change);
    QFETCH(bool, stays);

    LoopbackServer proxy;
    QVERIFY(proxy.listen());
    proxy.respond = [](const QByteArray &) {
        return LoopbackServer::Reply { GadgetHarness::fixture("app/results.htm") };
    };
    const auto fill = [&](QStringList edits) {
        edits.replaceInStrings(QStringLiteral("PORT"), QString::number(m_h->server().port()));
        return edits.replaceInStrings(QStringLiteral("PROXY"), QString::number(proxy.port()));
    };
    openSettings();
    apply(fill(setup));
    QCOMPARE(test(button.constData()), answer);
    QLabel *result = control<QLabel>(button == "cmdTestProxy" ? "lblProxyTest" : "lblMirrorTest");
    apply(fill(change));
    // A change the Test depended on must empty its label; any other change leaves the answer as it
    // was.
    QCOMPARE(result->text(), stays ? answer : QString());
}

void TestSettingsWindow::saveAsksAboutAnUntestedServerOrProxy_data()
{
    QTest::addColumn<QStringList>("edits"); // PORT: the test's server; PROXY: a proxy that answers;
                                            // DEAD: a port nobody listens on
    QTest::addColumn<QByteArrayList>("tests"); // the Test buttons pressed before Save
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("yes");

    const QString other = "cboMirrorCity=" + SettingsWindow::otherServerText();
    const QStringList elsewhere { other, "txtOtherCity=Bergen",
        "txtOtherUrl=http://search.example.net/wp-bin", "chkProxyEnable=1" };
    const QByteArrayList none;

    QTest::newRow("server and proxy as they were")
        << QStringList { "chkGadgetSounds=1" } << none << QStringList() << true;
    QTest::newRow("another city, never tested, No")
        << QStringList { "cboMirrorCity=Oslo" } << none << QStringList { kServerQuestion } << false;
    QTest::newRow("another city, never tested, Yes")
        << QStringList { "cboMirrorCity=Oslo" } << none << QStringList { kServerQuestion } << true;
    // The Test against Oslo's dead address fails, so Save still asks.
    QTest::newRow("another city, its Test failed")
        << QStringList { "cboMirrorCity=Oslo" } << QByteArrayList { "cmdTestMirror" }
        << QStringList { kServerQuestion } << false;
    QTest::newRow("new server, its Test answered")
        << QStringList { other, "txtOtherCity=Bergen", "txtOtherUrl=http://127.0.0.1:PORT/wp-bin" }
        << QByteArrayList { "cmdTestMirror" } << QStringList() << true;
    QTest::newRow("proxy switched on, never tested, No")
        << QStringList { "chkProxyEnable=1", "txtProxyServer=127.0.0.1:PROXY" } << none
        << QStringList { kProxyQuestion } << false;
    QTest::newRow("proxy and server elsewhere, the proxy's Test answered")
        << elsewhere + QStringList { "txtProxyServer=127.0.0.1:PROXY" } << QByteArrayList { "cmdTestProxy" }
        << QStringList() << true;
    QTest::newRow("proxy and server elsewhere, the server's Test through the proxy answered")
        << elsewhere + QStringList { "txtProxyServer=127.0.0.1:PROXY" } << QByteArrayList { "cmdTestMirror" }
        << QStringList() << true;
    // The proxy's failed Test also leaves the server elsewhere untested: with Yes both questions
    // come, server first; with No the server question ends it.
    QTest::newRow("proxy and server elsewhere, the proxy's Test failed")
        << elsewhere + QStringList { "txtProxyServer=127.0.0.1:DEAD" } << QByteArrayList { "cmdTestProxy" }
        << QStringList { kServerQuestion, kProxyQuestion } << true;
    QTest::newRow("proxy and server elsewhere, the proxy's Test failed, No")
        << elsewhere + QStringList { "txtProxyServer=127.0.0.1:DEAD" } << QByteArrayList { "cmdTestProxy" }
        << QStringList { kServerQuestion } << false;
    // A proxy typed in but switched off is not asked about.
    QTest::newRow("a proxy typed in but off")
        << QStringList { "txtProxyServer=127.0.0.1:DEAD" } << none << QStringList() << true;
}

void TestSettingsWindow::saveAsksAboutAnUntestedServerOrProxy()
{
    QFETCH(QStringList, edits);
    QFETCH(QByteArrayList, tests);
    QFETCH(QStringList, asked);
    QFETCH(bool, yes);

    LoopbackServer proxy;
    QVERIFY(proxy.listen());
    proxy.respond = [](const QByteArray &) {
        return LoopbackServer::Reply { GadgetHarness::fixture("app/results.htm") };
    };
    edits.replaceInStrings(QStringLiteral("PORT"), QString::number(m_h->server().port()));
    edits.replaceInStrings(QStringLiteral("PROXY"), QString::number(proxy.port()));
    // A port nobody listens on, so a proxy Test against it fails.
    edits.replaceInStrings(QStringLiteral("DEAD"), QString::number(peers::freePort()));
    const auto before = files();

    openSettings();
    apply(edits);
    // Each Test must end with some text, even "(no answer)"; the rows decide what Save asks
    // afterwards.
    for (const QByteArray &button : std::as_const(tests))
        QVERIFY(test(button.constData()) != QString());
    QCOMPARE(pressSave(yes), asked);
    QCOMPARE(control<QLabel>("lblErr")->text(), QString());
    if (!yes) {
        // No writes nothing, and the page stays as it is for another try.
        QVERIFY(window().isVisible());
        QVERIFY(files() == before);
        return;
    }
    QVERIFY(!window().isVisible());
    // With every question answered Yes, the window closes and at least one file changed.
    QVERIFY(files() != before);
}

void TestSettingsWindow::downloadFolderDefaultsToTheDesktops()
{
    m_h.reset();
    m_h = std::make_unique<GadgetHarness>();
    // Written before start, so the gadget finds the user's download folder setting on its first
    // read.
    GadgetTestEnv::writeFile(m_h->env().filePath(QStringLiteral("config/user-dirs.dirs")),
        "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9\x63hargements\"\n");
    m_h->start(15, m_nm.service.get());
    // The same folder name as the entry above, below the test's home, with the downloader's own
    // folder added.
    const QString expected = m_home.filePath(QStringLiteral("T\u00e9l\u00e9chargements/Trawlix"));
    openSettings();
    QCOMPARE(control<QLineEdit>("txtDownloadFolder")->text(), expected);
    // The downloader reads the same default from the system.
    QCOMPARE(downloader::DownloaderSetup::fromSystem().downloadFolder, expected);
    // Saved as it is, the default stays a default: nothing is written for it.
    QCOMPARE(pressSave(), QStringList());
    // No hive is created at all by that Save.
    QVERIFY(!QFile::exists(userHive()));
}

void TestSettingsWindow::chosenDownloadFolderReachesTheDownloader_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("typed") << false;
    QTest::newRow("chosen in the folder dialog") << true;
}

void TestSettingsWindow::chosenDownloadFolderReachesTheDownloader()
{
    QFETCH(bool, dialog);
    const QString chosen = m_home.filePath(QStringLiteral("Offline pages"));
    // The folder must exist so the dialog can select it.
    QVERIFY(QDir().mkpath(chosen));
    QList<QUrl> opened;
    // The opener only records the URL, so clicking Open folder starts nothing outside the test.
    window().shell().setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });

    openSettings();
    if (dialog) {
        QTest::mouseClick(control<QPushButton>("cmdChooseFolder"), Qt::LeftButton);
        QFileDialog *chooser = nullptr;
        QTRY_VERIFY((chooser = window().findChild<QFileDialog *>(QStringLiteral("dlgDownloadFolder")))
            && chooser->isVisible());
        QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
        // It starts in the folder shown, or the nearest one above it that is there.
        QString start = control<QLineEdit>("txtDownloadFolder")->text();
        // Walks up until a folder exists: if m_home/Downloads/Trawlix and m_home/Downloads are
        // both missing, it starts at m_home.
        while (!QFileInfo(start).isDir())
            start = QFileInfo(start).path();
        QCOMPARE(chooser->directory().absolutePath(), start);
        chooser->selectFile(chosen);
        // accept is reached through QDialog, the same path the dialog's own button takes.
        static_cast<QDialog *>(chooser)->accept();
        QCOMPARE(control<QLineEdit>("txtDownloadFolder")->text(), chosen);
    } else {
        apply({ "txtDownloadFolder=" + chosen });
    }
    QCOMPARE(pressSave(), QStringList());
    QVERIFY(!window().isVisible());

    // The downloader puts its copies there from its next start.
    QCOMPARE(downloader::DownloaderSetup::fromSystem().downloadFolder, chosen);
    // The window shows it when opened again, and opens it.
    openSettings();
    QCOMPARE(control<QLineEdit>("txtDownloadFolder")->text(), chosen);
    QTest::mouseClick(control<QPushButton>("cmdOpenFolder"), Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl> { QUrl::fromLocalFile(chosen) });
}

void TestSettingsWindow::openFolderShowsTheDownloads()
{
    QList<QUrl> opened;
    window().shell().setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    openSettings();
    const QString folder = control<QLineEdit>("txtDownloadFolder")->text();
    QCOMPARE(folder, m_home.filePath(QStringLiteral("Downloads/Trawlix")));
    // The field stays editable, so a folder can be typed as well as chosen.
    QVERIFY(!control<QLineEdit>("txtDownloadFolder")->isReadOnly());
    QTest::mouseClick(control<QPushButton>("cmdOpenFolder"), Qt::LeftButton);
    // Open folder hands the shown folder to the opener as a local-file URL.
    QCOMPARE(opened, QList<QUrl> { QUrl::fromLocalFile(folder) });
}

void TestSettingsWindow::menuOpensByMouse_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("opens");
    QTest::newRow("drag strip, left end") << QPoint(12, 16) << true;
    QTest::newRow("title bar, middle") << QPoint(270, 12) << true;
    QTest::newRow("search form") << QPoint(270, 300) << false;
}

void TestSettingsWindow::menuOpensByMouse()
{
    QFETCH(QPoint, at);
    QFETCH(bool, opens);
    QMenu *menu = m_h->menu().menu();
    QVERIFY(!menu->isVisible());
    // Through the window system, so that the click lands where the user's would.
    QWindow *handle = m_h->gadget().windowHandle();
    QVERIFY(handle);
    // A right click on the window handle at this point; the menu opens only over the drag strip
    // and title bar.
    QTest::mouseClick(handle, Qt::RightButton, {}, at);
    if (!opens) {
        // One pass of the event loop lets a wrongly opened menu appear before the check.
        QTest::qWait(0);
        QVERIFY(!menu->isVisible());
        return;
    }
    QTRY_VERIFY(menu->isVisible());
    QStringList entries;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            entries << a->text();
    }
    // Separators are skipped; the entries must come in this order with these texts.
    QCOMPARE(entries, (QStringList { QStringLiteral("Settings\u2026"), "Help", "About Trawlix", "Quit" }));
    // The menu is closed before the action is triggered, so the window is opened by the action
    // alone.
    menu->hide();

    // The entries lead where they say.
    m_h->menu().settingsAction()->trigger();
    QTRY_VERIFY(window().isVisible());
}

void TestSettingsWindow::menuOpensByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << 0;
}

void TestSettingsWindow::menuOpensByKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QMenu *menu = m_h->menu().menu();
    QWidget *field = m_h->child(QStringLiteral("word"));
    QVERIFY(field);
    // The key goes to the search field, which has focus in normal use.
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(menu->isVisible());
    // The first entry, Settings, is highlighted, so Return picks it.
    QCOMPARE(menu->activeAction(), m_h->menu().settingsAction());
    // Enter takes the highlighted entry, as in any menu.
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(window().isVisible());
}

void TestSettingsWindow::settingsLineOpensTheWindow()
{
    QVERIFY(!window().isVisible());
    // Emitting peerMessage with "settings" must open the window, just like the menu entry.
    emit m_h->gadget().peerMessage("settings");
    QTRY_VERIFY(window().isVisible());
    // The connection list arrives after opening, so the test waits for it before editing.
    QTRY_COMPARE(control<QComboBox>("cboConnectScript")->count(), 2);

    // Asked again while open, the window keeps what was typed in it.
    apply({ "txtProxyServer=proxy.example.net:3128" });
    emit m_h->gadget().peerMessage("settings");
    // The typed proxy survives the second request; the window is not filled again.
    QCOMPARE(control<QLineEdit>("txtProxyServer")->text(), QStringLiteral("proxy.example.net:3128"));
}

void TestSettingsWindow::menuEntriesLeadWhereTheySay_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("Help") << "Help";
    QTest::newRow("About Trawlix") << "About Trawlix";
    QTest::newRow("Quit") << "Quit";
}

void TestSettingsWindow::menuEntriesLeadWhereTheySay()
{
    QFETCH(QString, entry);
    QList<QUrl> opened;
    m_h->gadget().setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    QSignalSpy exited(&m_h->gadget(), &SearchGadget::exitRequested);
    QAction *action = nullptr;
    // The entry is found by its exact text; if several matched, the last one would be used.
    for (QAction *a : m_h->menu().menu()->actions()) {
        if (a->text() == entry)
            action = a;
    }
    QVERIFY(action);
    action->trigger();

    // Only Help opens a URL, and that URL is the help page as a local file.
    QCOMPARE(opened.size(), entry == QLatin1String("Help") ? 1 : 0);
    if (!opened.isEmpty())
        QCOMPARE(opened.first(), QUrl::fromLocalFile(m_h->gadget().helpPagePath()));
    auto *about = m_h->gadget().findChild<QWidget *>(QStringLiteral("aboutBox"));
    // The about box is shown for About alone.
    QCOMPARE(about && about->isVisible(), entry == QLatin1String("About Trawlix"));
    if (entry == QLatin1String("Quit"))
        QTRY_COMPARE(exited.size(), 1);
    else
        QCOMPARE(exited.size(), 0);
}

void TestSettingsWindow::controlsNamedAndInPageOrder()
{
    openSettings();
    QTRY_COMPARE(control<QComboBox>("cboConnectScript")->count(), 2);
    // Choosing the other server makes txtOtherCity and txtOtherUrl visible, so they take part in
    // the tab order.
    apply({ "cboMirrorCity=" + SettingsWindow::otherServerText() });
    // Tab walks the page top to bottom, and every stop has a name for screen readers.
    QStringList stops;
    QWidget *w = control<QComboBox>("cboMirrorCity");
    QWidget *first = w;
    do {
        // Only visible, enabled widgets that take Tab focus count as stops, and each must carry an
        // accessible name.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            stops << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w && w != first && stops.size() < 40);
    // The last stop is the tab bar Qt builds inside a QTabWidget, under this object name.
    QCOMPARE(stops,
        (QStringList { "cboMirrorCity", "txtOtherCity", "txtOtherUrl", "cmdTestMirror", "chkProxyEnable",
            "txtProxyServer", "cmdTestProxy", "chkGadgetSounds", "chkUseAutoConnect", "cboConnectScript",
            "chkAutoDisconnectFetch", "txtWebEngine", "cmdTestWebEngine", "txtDownloadFolder",
            "cmdChooseFolder", "cmdOpenFolder", "cmdSave", "cmdCancel", "qt_tabwidget_tabbar" }));
}

void TestSettingsWindow::webSearchEngineIsTestedAndReachesTheServer()
{
    // A SearXNG stand-in on loopback, and what the server already keeps in the file.
    QTcpServer engine;
    QVERIFY(engine.listen(QHostAddress::LocalHost, 0));
    // Each connection gets a JSON reply with an empty result list once a read holds the end of the
    // header.
    connect(&engine, &QTcpServer::newConnection, &engine, [&engine] {
        while (QTcpSocket *s = engine.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [s] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                s->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{\"results\": []}");
                s->disconnectFromHost();
            });
        }
    });
    const QString file = m_h->env().filePath(QStringLiteral("config/trawlix/sources.json"));
    const QByteArray before = R"({"disabled": ["firefox:/x"], "feeds": ["http://feed.test/"]})";
    GadgetTestEnv::writeFile(file, before);
    // The file seeded here must be the one the window writes.
    QCOMPARE(file, sourceSettingsPath());

    openSettings();
    // Empty by default.
    QCOMPARE(control<QLineEdit>("txtWebEngine")->text(), QString());
    auto *result = control<QLabel>("lblWebEngineTest");
    // Clicks Test and waits up to fifteen seconds for the label to leave "Testing…".
    auto testEngine = [&] {
        QTest::mouseClick(control<QPushButton>("cmdTestWebEngine"), Qt::LeftButton);
        if (!QTest::qWaitFor([result] { return result->text() != QStringLiteral("Testing\u2026"); }, 15000))
            return QStringLiteral("(no answer)");
        return result->text();
    };

    apply({ "txtWebEngine=ftp://searx.test/" });
    QVERIFY(testEngine().startsWith(
        QStringLiteral("The web search engine must be an http:// or https:// address")));
    // An address that is not http or https asks nothing at Save and is refused in the error label.
    QVERIFY(pressSave().isEmpty());
    QVERIFY(control<QLabel>("lblErr")->text().startsWith(QStringLiteral("The web search engine must be")));

    // Nothing is expected to answer on loopback port 1, so the Test reports it could not be
    // reached.
    apply({ "txtWebEngine=http://127.0.0.1:1" });
    QVERIFY2(testEngine().startsWith(QStringLiteral("The web search engine could not be reached")),
        qPrintable(result->text()));

    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(engine.serverPort());
    apply({ "txtWebEngine=" + address });
    QCOMPARE(testEngine(), QStringLiteral("The web search engine answered."));
    QCOMPARE(pressSave(), QStringList());
    QTRY_VERIFY(!window().isVisible());
    // The address is written, while the disabled list and the extra "feeds" key already in the
    // file are kept.
    const SourceSettings written = readSourceSettings(file);
    QCOMPARE(written.webSearchEngine, address);
    QCOMPARE(written.disabled, QStringList { QStringLiteral("firefox:/x") });
    QCOMPARE(written.extra.value(QStringLiteral("feeds")).toArray().first().toString(),
        QStringLiteral("http://feed.test/"));

    // An engine that did not answer its test is only kept when the user says so.
    openSettings();
    QCOMPARE(control<QLineEdit>("txtWebEngine")->text(), address);
    apply({ "txtWebEngine=http://127.0.0.1:1" });
    // Answering No keeps the address saved earlier.
    QCOMPARE(
        pressSave(false), QStringList { "The web search engine did not answer its test. Save it anyway?" });
    QCOMPARE(readSourceSettings(file).webSearchEngine, address);
    // Emptied: nothing leaves the machine.
    apply({ "txtWebEngine=" });
    QCOMPARE(pressSave(), QStringList());
    // An emptied field is saved without a question, as an empty address.
    QCOMPARE(readSourceSettings(file).webSearchEngine, QString());
}

// QTEST_MAIN runs every private slot declared in the class, including the one defined below this
// line.
QTEST_MAIN(TestSettingsWindow)
// The window's text is light green: every page behind it, and the dialogs it opens, are dark
// (the tab pages and the "Add feed" dialog were once drawn on the style's light grey).
void TestSettingsWindow::greenTextStandsOnDarkPanes()
{
    openSettings();
    // Samples every third pixel in both directions and divides by the sample count, which (size +
    // 2) / 3 gives: a 100 by 50 grab takes 34 by 17, 578 samples.
    const auto meanLightness = [](QWidget *w) {
        const QImage image = w->grab().toImage();
        qint64 sum = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                sum += QColor(image.pixel(x, y)).lightness();
        return sum / ((image.height() + 2) / 3 * ((image.width() + 2) / 3));
    };
    auto *tabs = window().findChild<QTabWidget *>();
    QVERIFY(tabs);
    // Each tab is made current before the grab, so its own page is what gets measured.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // QColor lightness runs from 0 to 255; a mean below 60 counts as dark, and a failure names
        // the tab.
        QVERIFY2(meanLightness(tabs) < 60, qPrintable(tabs->tabText(i)));
    }
    // The dialog is built on the sources page with a callback that always gives an empty string.
    AddFeedDialog dialog([](QWidget *) { return QString(); }, window().findChild<SourcesPage *>());
    dialog.show();
    // The grab only shows the real look once the dialog's window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(meanLightness(&dialog) < 60);
    // Closed so the next test starts with the window hidden.
    window().close();
}

#include "tst_app_settings.moc"
