// The gadget's links to the desktop: peer words, the drag strip, dial-up before a search and
// the hang-up at exit.
#include "app/desktoplinks.h"
#include "app/gadgetassembly.h"
#include "app/gadgetprogram.h"
#include "app/searchgadget.h"
#include "dialup/dialupcontroller.h"
#include "platform/sound.h"
#include "search/transferstate.h"
#include "ui/form/searchform.h"

#include "dialup/fakedialupservice.h"
#include "support/gadgettestenv.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// Declaring the metatype lets the data columns hold std::optional<QString>, so a row can tell "not
// a peer line" (empty optional) apart from "peer line with an empty word" (an optional holding an
// empty QString).
Q_DECLARE_METATYPE(std::optional<QString>)


class TestDesktopLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void peerWordFrom_data();
    void peerWordFrom();
    void peerWords_data();
    void peerWords();
    void peerIgnoredWhileBusy();
    void dragStrip();
    void dialUpAnswersTheSearchRun();
    void exitWaitsForTheHangUp();

private:
    // Builds a fresh program for one test. With autoDisconnect, the Internet setting is written to
    // the user values first, so it is in place when GadgetProgram is constructed.
    void makeGadget(bool autoDisconnect);

    std::unique_ptr<GadgetTestEnv> m_env;
    std::unique_ptr<FakeDialupService> m_service;
    std::unique_ptr<platform::RecordingSoundPlayer> m_player;
    std::unique_ptr<GadgetProgram> m_program;
    // These three are non-owning pointers into m_program. cleanup nulls them before m_program is
    // reset.
    SearchGadget *m_gadget = nullptr;
    GadgetAssembly *m_assembly = nullptr;
    DesktopLinks *m_links = nullptr;
};

void TestDesktopLinks::init()
{
    m_env = std::make_unique<GadgetTestEnv>();
}

void TestDesktopLinks::cleanup()
{
    m_links = nullptr;
    m_assembly = nullptr;
    m_gadget = nullptr;
    // The program is reset before the player and the dial-up service because its options hold raw
    // pointers to both.
    m_program.reset();
    m_player.reset();
    m_service.reset();
    m_env.reset();
}

void TestDesktopLinks::makeGadget(bool autoDisconnect)
{
    if (autoDisconnect) {
        m_env->setUserValues("Internet", "\"(autoDisconnectFetch)\"=dword:00000001\r\n");
    }
    SearchGadget::Environment env;
    // 15 twips per pixel is 96 dpi: 1440 twips per inch divided by 15 gives 96 pixels per inch.
    env.twipsPerPixel = 15;
    env.primaryScreen = env.virtualDesktop = QRect(0, 0, 1280, 1024);
    // The gadget as the program builds and wires it; the program loads the window.
    m_service = std::make_unique<FakeDialupService>();
    m_player = std::make_unique<platform::RecordingSoundPlayer>();
    GadgetProgram::Options options;
    options.environment = env;
    options.player = m_player.get();
    options.dialup = m_service.get();
    m_program = std::make_unique<GadgetProgram>(options);
    m_gadget = &m_program->gadget();
    m_assembly = &m_program->assembly();
    m_links = &m_program->links();
    m_gadget->show();
    m_gadget->firstActivation();
    // The gadget starts on type 6. The peerWords rows use 6 to mean that the line changed nothing.
    QCOMPARE(m_assembly->formState().fCurrentType, 6);
}

void TestDesktopLinks::peerWordFrom_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<std::optional<QString>>("word");
    QTest::newRow("a word") << QByteArray("peer:Software") << std::optional<QString>("Software");
    QTest::newRow("line end removed") << QByteArray("peer:News\r\n") << std::optional<QString>("News");
    // A bare "peer:" still counts as a peer line, and its word is the empty string.
    QTest::newRow("empty word") << QByteArray("peer:") << std::optional<QString>(QString());
    QTest::newRow("the raise request is not a peer word") << QByteArray("raise") << std::optional<QString>();
    QTest::newRow("prefix compared exactly") << QByteArray("PEER:Web") << std::optional<QString>();
    QTest::newRow("anything else") << QByteArray("select Web") << std::optional<QString>();
}

void TestDesktopLinks::peerWordFrom()
{
    QFETCH(QByteArray, line);
    QFETCH(std::optional<QString>, word);
    QCOMPARE(DesktopLinks::peerWordFrom(line), word);
}

void TestDesktopLinks::peerWords_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("type");
    // The word Answers lands on type 0. Software and Products map to 4 and 7.
    QTest::newRow("Answers selects kids") << QByteArray("peer:Answers\n") << 0;
    QTest::newRow("Software") << QByteArray("peer:Software\n") << 4;
    QTest::newRow("Products") << QByteArray("peer:Products\n") << 7;
    QTest::newRow("Headlines has no peer word") << QByteArray("peer:Headlines\n") << 6;
    QTest::newRow("words compared with case") << QByteArray("peer:software\n") << 6;
    QTest::newRow("not a peer line") << QByteArray("Software\n") << 6;
}

void TestDesktopLinks::peerWords()
{
    QFETCH(QByteArray, line);
    QFETCH(int, type);
    makeGadget(false);
    emit m_gadget->peerMessage(line);
    QTRY_COMPARE(m_assembly->formState().fCurrentType, type);
    // A first match could be passed through before a delayed switch lands. Waiting 150 ms and
    // checking again shows the type stays put.
    QTest::qWait(150); // the LED pause, if any, has passed: still the same type
    QCOMPARE(m_assembly->formState().fCurrentType, type);
}

void TestDesktopLinks::peerIgnoredWhileBusy()
{
    makeGadget(false);
    // Marking socket 0 busy makes the gadget ignore the peer word. The immediate compare sees no
    // change, and the word is sent again once the flag is cleared.
    m_gadget->transfer().gSockBusy[0] = true;
    emit m_gadget->peerMessage("peer:Stocks\n");
    QCOMPARE(m_assembly->formState().fCurrentType, 6);
    m_gadget->transfer().gSockBusy[0] = false;
    emit m_gadget->peerMessage("peer:Stocks\n");
    QTRY_COMPARE(m_assembly->formState().fCurrentType, 5);
}

void TestDesktopLinks::dragStrip()
{
    makeGadget(false);
    QLabel *strip = m_gadget->findChild<QLabel *>(QStringLiteral("Image2"));
    QVERIFY(strip);
    // The drag strip is the 543 by 33 pixel band across the top of the window.
    QCOMPARE(strip->geometry(), QRect(0, 0, 543, 33));
    // The title-bar buttons on the strip still take their own clicks.
    QWidget *close = m_gadget->findChild<QWidget *>(QStringLiteral("closeBox"));
    QVERIFY(close);
    // childAt at the close box's centre returns the box itself, so the strip lies beneath the
    // title-bar buttons rather than over them.
    QCOMPARE(m_gadget->childAt(close->geometry().center()), close);

    const QPoint before = m_gadget->pos();
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(strip, QPoint(140, 30));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(140, 30));
    // The press at (100,10) and move to (140,30) drag by (40,20), and the window moves by the same
    // offset.
    QTRY_COMPARE(m_gadget->pos(), before + QPoint(40, 20));
}

void TestDesktopLinks::dialUpAnswersTheSearchRun()
{
    makeGadget(false);
    std::optional<bool> answer;
    m_links->dialUp(QStringLiteral("Office VPN"), [&](bool connected) { answer = connected; });
    QTRY_COMPARE(m_service->dialedEntries, QStringList { QStringLiteral("Office VPN") });
    // Dialling alone does not answer the callback. It waits until the service reports the active
    // connection as connected.
    QVERIFY(!answer);
    m_service->answerDial(QStringLiteral("/active/1"));
    m_service->setState(QStringLiteral("/active/1"), dialup::kStateConnected);
    QTRY_COMPARE(answer, std::optional<bool>(true));

    // An existing connection answers without dialling.
    m_service->connected = true;
    answer.reset();
    m_links->dialUp(QStringLiteral("Office VPN"), [&](bool connected) { answer = connected; });
    QTRY_COMPARE(answer, std::optional<bool>(true));
    QCOMPARE(m_service->dialedEntries.size(), 1);
}

void TestDesktopLinks::exitWaitsForTheHangUp()
{
    // Auto-disconnect is on here, so exiting must hang up the connection this gadget dialled.
    makeGadget(true);
    std::optional<bool> answer;
    m_links->dialUp(QStringLiteral("Office VPN"), [&](bool connected) { answer = connected; });
    QTRY_COMPARE(m_service->dialedEntries.size(), 1);
    m_service->answerDial(QStringLiteral("/active/7"));
    m_service->setState(QStringLiteral("/active/7"), dialup::kStateConnected);
    QTRY_VERIFY(answer.has_value());

    QSignalSpy exited(m_gadget, &SearchGadget::exitRequested);
    m_gadget->exitGadget();
    // The handle hung up is the one the service returned in answerDial. exitRequested stays unsent
    // until finishHangUp reports that handle done.
    QTRY_COMPARE(m_service->hangUpHandles, QStringList { QStringLiteral("/active/7") });
    QCOMPARE(exited.size(), 0);
    m_service->finishHangUp(QStringLiteral("/active/7"));
    QTRY_COMPARE(exited.size(), 1);
}

QTEST_MAIN(TestDesktopLinks)
#include "tst_app_desktoplinks.moc"
