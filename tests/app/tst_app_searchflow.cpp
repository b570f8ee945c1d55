// A search from the keyboard to the results grid, against a loopback HTTP/0.9 server.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "platform/sound.h"
#include "results/grid/resultsgrid.h"
#include "search/httptransfer.h"
#include "support/gadgetharness.h"
#include "support/testfiles.h"
#include "ui/buttons.h"
#include "ui/form/formcontrols.h"
#include "ui/form/searchform.h"
#include "ui/imagebutton.h"
#include "ui/messagestrip.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// Forwards to GadgetHarness::fixture so each test can name a page by a relative path such as
// "app/results.htm" without the class prefix.
QByteArray fixture(const QString &relative)
{
    return GadgetHarness::fixture(relative);
}

} // namespace

// Qt Test runs each private slot in turn with init before and cleanup after, so every test gets a
// fresh GadgetHarness; each _data slot feeds its namesake test one row at a time.
class TestSearchFlow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requestLine_data();
    void requestLine();
    void resultsAndAdvertisement();
    void badResults_data();
    void badResults();
    void emptyFieldsRefused();
    void escapeWhenIdle();
    void stopWhileConnecting();
    void cancelDuringAdFetch();
    void connectionRefused();
    void bundledServerDownSaysHowToStartIt_data();
    void bundledServerDownSaysHowToStartIt();
    void savedSearchPanelsComeFirst();
    void savedSearchRestoresTheForm_data();
    void savedSearchRestoresTheForm();

private:
    // Sounds stay off unless asked for; only stopWhileConnecting turns them on, because it counts
    // the sounds played.
    void makeGadget(bool sounds = false);
    // Looks a control up by object name anywhere under the gadget and aborts the whole run with
    // qFatal when none is found, so a renamed control fails loudly rather than handing back null;
    // it needs makeGadget first, since m_gadget is null until then, and T defaults to QWidget, so
    // child<QLabel> is needed only to read text.
    template <typename T = QWidget> T *child(const QString &name) const
    {
        T *w = m_gadget->findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    // holdAd is passed straight to the harness; only cancelDuringAdFetch sets it, to stall the
    // advertisement partway.
    void servePage(const QByteArray &page, bool holdAd = false) { m_h->servePage(page, holdAd); }
    void selectType(int type) { m_h->selectType(type); }
    QString startLook() const { return m_h->startLook(); }
    // The advertisement picture lands among the current results files as ad.gif, where tests check
    // that it exists and how large it is.
    QString adPath() const { return m_h->resultsFile(QStringLiteral("ad.gif")); }
    void typeAndEnter(const QString &field, const QString &text) { m_h->typeAndEnter(field, text); }

    // Rebuilt by init and released by cleanup, so each test starts from a fresh harness, server
    // and window.
    std::unique_ptr<GadgetHarness> m_h;
    // Read in init, before any gadget exists, so a test can write configuration under the install
    // folder before calling makeGadget.
    QString m_install;
    // Borrowed from the harness by makeGadget; null before that.
    platform::RecordingSoundPlayer *m_player = nullptr;
    // Borrowed from the harness by makeGadget; cleanup clears it before the harness is released,
    // since it points into the harness.
    SearchGadget *m_gadget = nullptr;
    GadgetAssembly *m_assembly = nullptr;
};

// Only the harness and install path are prepared here; the gadget starts later in makeGadget, so a
// test can first close the server, write mirror settings or set user values.
void TestSearchFlow::init()
{
    m_h = std::make_unique<GadgetHarness>();
    m_install = m_h->env().install();
}

// The sound setting is applied before start, so the gadget comes up with it already in force.
void TestSearchFlow::makeGadget(bool sounds)
{
    if (sounds)
        m_h->turnSoundsOn();
    m_h->start();
    m_gadget = &m_h->gadget();
    m_assembly = &m_h->assembly();
    m_player = &m_h->player();
    // Every test relies on type 6, the web search in the data rows, being current after start;
    // tests for other types select theirs explicitly.
    QCOMPARE(m_assembly->formState().fCurrentType, 6);
}

// Pointers into the harness are cleared first, so none is left pointing at a released harness.
void TestSearchFlow::cleanup()
{
    m_gadget = nullptr;
    m_assembly = nullptr;
    m_h.reset();
}

// Each row drives the form the way a user would: select the type, click the named options in
// order, type into each field, press Enter in the last one, and expect exactly this query after
// the search path.
void TestSearchFlow::requestLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("options"); // option labels clicked in this order
    // Each entry is split at its first '=', so typed text may itself contain '='.
    QTest::addColumn<QStringList>("fields"); // "field=typed text"
    QTest::addColumn<QByteArray>("query");

    const QStringList none;
    // Leading and trailing blanks are dropped and each inner blank becomes '+': "  red  apple "
    // goes out as s=red++apple.
    QTest::newRow("web, all words: runs of blanks kept as plus signs")
        << 6 << none << QStringList {"word=  red  apple "} << QByteArray("?t=w&s=red++apple&o=a");
    QTest::newRow("web, any words") << 6 << QStringList {"searchfor(1)"} << QStringList {"word=red apple"}
                                    << QByteArray("?t=w&s=red+apple&o=o");
    QTest::newRow("web, exact phrase") << 6 << QStringList {"searchfor(2)"} << QStringList {"word=red apple"}
                                       << QByteArray("?t=w&s=red+apple&o=p");
    QTest::newRow("news, postings, all words") << 1 << none << QStringList {"word=red"} << QByteArray("?t=n&o=a&s=red");
    QTest::newRow("news, postings, any words")
        << 1 << QStringList {"searchfor(1)"} << QStringList {"word=red"} << QByteArray("?t=n&o=o&s=red");
    QTest::newRow("news, postings, exact phrase")
        << 1 << QStringList {"searchfor(2)"} << QStringList {"word=red"} << QByteArray("?t=n&o=p&s=red");
    QTest::newRow("news, FAQs, all words goes out as any words")
        << 1 << QStringList {"usenetType(1)"} << QStringList {"word=red  apple"} << QByteArray("?t=f&o=o&s=red++apple");
    QTest::newRow("news, FAQs, any words")
        << 1 << QStringList {"usenetType(1)", "searchfor(1)"} << QStringList {"word=red"} << QByteArray("?t=f&o=o&s=red");
    QTest::newRow("news, FAQs, exact phrase")
        << 1 << QStringList {"usenetType(1)", "searchfor(2)"} << QStringList {"word=red"} << QByteArray("?t=f&o=p&s=red");
    QTest::newRow("people, e-mail, empty organisation")
        << 2 << none << QStringList {"LastName=Smith", "firstName=Ann"} << QByteArray("?t=p&pl=Smith&pf=Ann&po=");
    // With the postal option the organisation field goes out as pc and the state as ps, while pf
    // is sent empty because no first name was typed.
    QTest::newRow("people, postal: the organisation field is the city")
        << 2 << QStringList {"addressType(1)"} << QStringList {"LastName=Smith", "org=San Jose", "state=CA"}
        << QByteArray("?t=p&o=s&pl=Smith&pf=&pc=San+Jose&ps=CA");
    QTest::newRow("software, whole archive, first platform")
        << 4 << none << QStringList {"description=zip tool"} << QByteArray("?t=s&sp=MS-Windows95&s=zip+tool");
    QTest::newRow("software, whole archive, macintosh") << 4 << QStringList {"platform(5)"}
                                                        << QStringList {"description=zip"} << QByteArray("?t=s&sp=Macintosh&s=zip");
    QTest::newRow("software, best rated, windows NT")
        << 4 << QStringList {"sharewareType(1)", "platform(2)"} << QStringList {"description=zip tool"}
        << QByteArray("?t=s&o=zdsl&sp=MS-WindowsNT&s=zip+tool");
    QTest::newRow("stocks") << 5 << none << QStringList {"tickerSymbol=IBM"} << QByteArray("?t=q&s=IBM");
    // The ampersand is percent-encoded as %26, so it stays inside the s value instead of starting
    // a new key.
    QTest::newRow("stocks: an ampersand cannot add a query key")
        << 5 << none << QStringList {"tickerSymbol=A&B"} << QByteArray("?t=q&s=A%26B");
    QTest::newRow("product") << 7 << none << QStringList {"tickerSymbol=camera"} << QByteArray("?t=pr&s=camera");
    QTest::newRow("headlines") << 8 << none << QStringList {"tickerSymbol=election"} << QByteArray("?t=pc&s=election");
    QTest::newRow("kids: requested with a lower-case y")
        << 0 << none << QStringList {"tickerSymbol=dinosaurs"} << QByteArray("?t=y&s=dinosaurs");
}

// Only the request line is checked here; whatever the server answers, the test waits for the run
// to end so that no transfer outlives it.
void TestSearchFlow::requestLine()
{
    QFETCH(int, type);
    QFETCH(QStringList, options);
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, query);

    makeGadget();
    // A nothing-matches page is enough, since no results are checked and it leads to no
    // advertisement fetch.
    servePage(fixture(QStringLiteral("app/nothing.htm")));
    // Type 6 is already current after makeGadget, so it is selected only for the other types.
    if (type != 6)
        selectType(type);
    QCOMPARE(m_assembly->formState().fCurrentType, type);
    for (const QString &option : options)
        QTest::mouseClick(child(option), Qt::LeftButton, {}, QPoint(3, 3));
    // Enter goes to the last field typed into; every row lists at least one field, so last is set
    // by the time it is used.
    QWidget *last = nullptr;
    for (const QString &f : fields) {
        const int eq = f.indexOf(QLatin1Char('='));
        last = child(f.left(eq));
        QTest::keyClicks(last, f.mid(eq + 1));
    }
    // The spy exists before Enter, so a request that arrives during the key click is still
    // counted.
    QSignalSpy request(&m_h->server(), &LoopbackServer::requestReceived);
    QTest::keyClick(last, Qt::Key_Return);
    QVERIFY(request.wait(5000));
    // Comparing the whole list checks that exactly one request came, a bare GET line ending in
    // CRLF with no headers.
    QCOMPARE(m_h->server().requests, QByteArrayList {"GET /wp-bin/search" + query + "\r\n"});
    // The run ends by itself once the server has closed.
    QTRY_VERIFY(!m_gadget->isBusy());
}

void TestSearchFlow::resultsAndAdvertisement()
{
    makeGadget();
    servePage(fixture(QStringLiteral("app/results.htm")));
    ResultsGrid &grid = m_assembly->grid();
    // completed fires once per finished transfer, so a count of two means both the search page and
    // the advertisement have arrived.
    QSignalSpy adDone(&m_assembly->transfer(), &HttpTransfer::completed);
    typeAndEnter(QStringLiteral("word"), QStringLiteral("red apple"));
    QTRY_COMPARE_WITH_TIMEOUT(adDone.count(), 2, 5000);
    QVERIFY(!m_gadget->isBusy());

    QCOMPARE(m_h->server().requests,
        (QByteArrayList {"GET /wp-bin/search?t=w&s=red+apple&o=a\r\n", "GET /ads/ad.gif\r\n"}));
    // Four rows: row 0 for the advertisement, then three results.
    QCOMPARE(grid.rowCount(), 4);
    // A row's title and description lines are joined with carriage returns in its text.
    QCOMPARE(grid.results().text(1), QStringLiteral("Red apples\rAll about red apples."));
    QCOMPARE(grid.results().link(1), QStringLiteral("http://apples.example.com/red"));
    QCOMPARE(grid.results().text(2), QStringLiteral("Apple pie\rA recipe.\rWith pictures."));
    QCOMPARE(grid.results().link(3), QStringLiteral("mailto:grower@example.com"));
    QCOMPARE(grid.engineLink(), QStringLiteral("http://engine.example.com/"));
    QCOMPARE(child<QLabel>(QStringLiteral("headerLabel"))->text(), QStringLiteral("Example Engine"));
    // The advertisement replaced the placeholder: 17 pixels of picture and 5 below.
    QCOMPARE(grid.rowHeight(0), 17 + ResultsGrid::kAdMargin);
    QCOMPARE(grid.results().text(0), QString());
    QCOMPARE(grid.results().link(0), QStringLiteral("http://ads.example.com/"));
    QVERIFY(!grid.results().adPicture(0).isNull());
    // Result rows keep the standard height; only the advertisement row grows to fit its picture.
    QCOMPARE(grid.rowHeight(1), ResultsGrid::kRowHeight);
    QVERIFY(grid.isVisible());
    QCOMPARE(m_gadget->panels().results(), &grid);
    QVERIFY(!m_gadget->panels().badResults()->isVisible());
    // The picture on disk has the same byte count as the served fixture, so the whole file was
    // kept.
    QCOMPARE(QFile(adPath()).size(), fixture(QStringLiteral("grid/ad.gif")).size());
    // An empty look is what every test expects once a run is over, unlike "cancelArt" while one is
    // busy.
    QCOMPARE(startLook(), QString());
    QTRY_COMPARE(m_gadget->tips().tipText()->text(), QStringLiteral("Successfully retrieved advertising"));
    // tipsShown keeps every tip that was shown, so tips already replaced by the final one can
    // still be checked.
    for (const char *tip : {"Connecting to search engine...", "Search completed. Displaying results.",
             "Connecting to server..."})
        QVERIFY2(m_h->tipsShown.contains(QLatin1String(tip)), tip);
}

// Each row names a fixture page, app/<page>.htm, with the panel text and the visibility of each
// hint it must produce.
void TestSearchFlow::badResults_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fewerHint");
    QTest::addColumn<bool>("opHint");

    const QString nothing = QStringLiteral("Nothing matches your search request. You may want to try again, this time:");
    // Web with all words shows both hints; with any words already chosen only the fewer-words hint
    // is left, and stocks, having no word choice, also show only that one.
    QTest::newRow("nothing, web, all words: both hints") << "nothing" << 6 << QStringList() << nothing << true << true;
    QTest::newRow("nothing, web, any words already") << "nothing" << 6 << QStringList {"searchfor(1)"} << nothing
                                                     << true << false;
    QTest::newRow("nothing, stocks: no word choice") << "nothing" << 5 << QStringList() << nothing << true << false;
    // Error pages show their fixed message, then a blank line, then the server's reason in
    // parentheses.
    QTest::newRow("server error, with its reason")
        << "error" << 6 << QStringList()
        << QStringLiteral("The Trawlix encountered a problem searching the internet.\r\n\r\n(index offline)") << false
        << false;
    QTest::newRow("engine unreachable")
        << "unreachable" << 6 << QStringList()
        << QStringLiteral("The search engine used for this search type could not be reached. Please try again "
                          "later.\r\n\r\n(engine timed out)")
        << false << false;
}

// Each bad page must leave its panel on show, with no grid rows behind it.
void TestSearchFlow::badResults()
{
    QFETCH(QString, page);
    QFETCH(int, type);
    QFETCH(QStringList, options);
    QFETCH(QString, text);
    QFETCH(bool, fewerHint);
    QFETCH(bool, opHint);

    makeGadget();
    servePage(fixture(QStringLiteral("app/%1.htm").arg(page)));
    if (type != 6)
        selectType(type);
    for (const QString &option : options)
        QTest::mouseClick(child(option), Qt::LeftButton, {}, QPoint(3, 3));
    // The spy waits for the run to end, whatever kind of page it received.
    QSignalSpy ended(&m_assembly->run(), &SearchRun::runEnded);
    // The rows use only web and stocks: web takes the word field, stocks the ticker symbol field.
    typeAndEnter(type == 6 ? QStringLiteral("word") : QStringLiteral("tickerSymbol"), QStringLiteral("zzz"));
    QVERIFY(ended.wait(5000));

    const GadgetPanels &loader = m_gadget->panels();
    QVERIFY(m_gadget->panels().badResults()->isVisible());
    QVERIFY(!m_assembly->grid().isVisible());
    QCOMPARE(m_assembly->grid().rowCount(), 0);
    QCOMPARE(loader.errorString()->text(), text);
    QCOMPARE(loader.fewerHint()->isVisible(), fewerHint);
    QCOMPARE(loader.opHint()->isVisible(), opHint);
    QCOMPARE(startLook(), QString());
}

void TestSearchFlow::emptyFieldsRefused()
{
    makeGadget();
    QSignalSpy beeped(m_assembly, &GadgetAssembly::beeped);
    // Blanks alone count as empty, so the run is refused with a beep before any connection is
    // made.
    typeAndEnter(QStringLiteral("word"), QStringLiteral("   "));
    QVERIFY(beeped.wait(2000));
    QCOMPARE(m_gadget->ticker().msgTimer().isActive(), true);
    QCOMPARE(m_gadget->panels().tickerMember()->text(),
        QStringLiteral("You must enter search terms before you ask Rufo to fetch."));
    QVERIFY(m_gadget->inBack().isActive());
    QCOMPARE(startLook(), QString());
    QTest::qWait(50); // nothing may be on its way to the server
    QVERIFY(m_h->server().requests.isEmpty());
}

// Escape with nothing running still shows the cancel tip, leaves the gadget idle and brings up no
// results.
void TestSearchFlow::escapeWhenIdle()
{
    makeGadget();
    QTest::keyClick(child(QStringLiteral("word")), Qt::Key_Escape);
    QTRY_COMPARE(m_gadget->tips().tipText()->text(), QStringLiteral("Search cancelled"));
    QVERIFY(!m_gadget->isBusy());
    QCOMPARE(startLook(), QString());
    QVERIFY(!m_gadget->panels().results()->isVisible());
}

void TestSearchFlow::stopWhileConnecting()
{
    makeGadget(true);
    // The server takes the request and never answers.
    m_h->server().respond = [](const QByteArray &) { return LoopbackServer::Reply {{}, false}; };
    // Set inside the queued call and read after the run ends; the captured reference stays valid
    // because ended.wait keeps this function running until then.
    bool connectingAtStop = false;
    // Stop is clicked as soon as the request is on its way, before the connection is reported.
    connect(&m_assembly->transfer(), &HttpTransfer::started, this, [this, &connectingAtStop](int socket) {
        if (socket != 0)
            return;
        // Queued, so the click runs from the event loop after started returns, not inside the
        // transfer's own signal.
        QMetaObject::invokeMethod(this, [this, &connectingAtStop] {
            const TransferState &t = m_gadget->transfer();
            // Records that the socket was busy but not yet connected at the moment Stop is
            // clicked.
            connectingAtStop = t.gSockBusy[0] && !t.gSockConnected[0];
            QTest::mouseClick(m_gadget->buttons().button(GadgetButtons::Start), Qt::LeftButton);
        }, Qt::QueuedConnection);
    });
    QSignalSpy ended(&m_assembly->run(), &SearchRun::runEnded);
    typeAndEnter(QStringLiteral("word"), QStringLiteral("red"));
    QVERIFY(ended.wait(5000));
    QVERIFY(connectingAtStop);

    QVERIFY(!m_gadget->isBusy());
    QVERIFY(!m_gadget->panels().results()->isVisible());
    QVERIFY(!m_gadget->panels().badResults()->isVisible());
    QVERIFY(!m_h->tipsShown.contains(QStringLiteral("Search completed. Displaying results.")));
    QCOMPARE(startLook(), QString());
    // Exactly two sounds: the start sound and then the cancel sound, with none for results.
    QCOMPARE(m_player->played.size(), 2);
    QVERIFY(m_player->played.at(0).endsWith(QLatin1String("FGStart.wav")));
    QVERIFY(m_player->played.at(1).endsWith(QLatin1String("FGCancel.wav")));
}

void TestSearchFlow::cancelDuringAdFetch()
{
    makeGadget();
    // The true flag holds the advertisement back, so its fetch stalls after part of the picture.
    servePage(fixture(QStringLiteral("app/results.htm")), true);
    ResultsGrid &grid = m_assembly->grid();
    QSignalSpy data(&m_assembly->transfer(), &HttpTransfer::dataArrived);
    typeAndEnter(QStringLiteral("word"), QStringLiteral("red apple"));
    // Part of the picture has arrived; the rest never comes.
    QTRY_VERIFY_WITH_TIMEOUT(!data.isEmpty() && data.constLast().at(0).toInt() == 1, 5000);
    // The partial picture is already on disk while the fetch waits for the rest.
    QVERIFY(QFile::exists(adPath()));
    QVERIFY(m_gadget->isBusy());
    // While busy, the Start button shows its cancel art and row 0 keeps its placeholder text.
    QCOMPARE(startLook(), QStringLiteral("cancelArt"));
    QCOMPARE(grid.results().text(0), ResultsModel::kRetrievingAdvertisement);

    // Escape on the grid ends only the advertisement fetch: the partial file is deleted, but the
    // four rows and both result flags survive.
    QTest::keyClick(&grid, Qt::Key_Escape);
    QTRY_VERIFY(!m_gadget->isBusy());
    QVERIFY(!QFile::exists(adPath()));
    QVERIFY(grid.isVisible());
    QCOMPARE(grid.rowCount(), 4);
    QVERIFY(m_gadget->state().fResultsOnDisplay);
    QVERIFY(m_gadget->state().fResultsValid);
    QCOMPARE(startLook(), QString());
    QTRY_COMPARE(m_gadget->tips().tipText()->text(), QStringLiteral("Search cancelled"));
}

void TestSearchFlow::connectionRefused()
{
    // Nobody listens on the mirror's port any more; the mirror is the default city, on this
    // machine: the user's own server, so the tip says how to start it.
    m_h->server().close();
    // The server is closed before makeGadget, so the default mirror's port has no listener when
    // the search starts.
    makeGadget();
    QSignalSpy beeped(m_assembly, &GadgetAssembly::beeped);
    QSignalSpy ended(&m_assembly->run(), &SearchRun::runEnded);
    typeAndEnter(QStringLiteral("word"), QStringLiteral("red"));
    // A refused connection is reported by a beep, the cannot-connect message and the tip that
    // tells how to start the bundled server.
    QVERIFY(beeped.wait(5000));
    QCOMPARE(m_gadget->panels().tickerMember()->text(), SearchRun::kCannotConnectMessage);
    QVERIFY(m_gadget->panels().tickerMember()->isVisible());
    QVERIFY(!m_gadget->isBusy());
    QCOMPARE(startLook(), QString());
    QTRY_COMPARE(m_gadget->tips().tipText()->text(), SearchRun::kBundledServerDownTip);

    // The window stays usable: the failed run ends, and the next Enter tries again.
    QTRY_COMPARE(ended.count(), 1);
    // A second Enter starts another attempt that is refused the same way, taking the beep count to
    // two.
    QTest::keyClick(child(QStringLiteral("word")), Qt::Key_Return);
    QVERIFY(beeped.wait(5000));
    QCOMPARE(beeped.count(), 2);
}

void TestSearchFlow::bundledServerDownSaysHowToStartIt_data()
{
    QTest::addColumn<QByteArray>("city"); // "MirrorCity", empty for the default
    QTest::addColumn<bool>("hint");
    QTest::newRow("the user's own server, on the user's own port") << QByteArray() << true;
    QTest::newRow("another server of this machine") << QByteArray("Oakland") << false;
}

// Which mirror failed decides the tip: the how-to-start tip for the default mirror, otherwise one
// that mentions the refusal.
void TestSearchFlow::bundledServerDownSaysHowToStartIt()
{
    QFETCH(QByteArray, city);
    QFETCH(bool, hint);
    // Ports with nobody listening: the default city's (the bundled server's, wherever the user's
    // port lies) and another city's.
    quint16 closed[2] = {};
    // Each probe listens on a free local port and closes when it leaves scope, leaving a port
    // number with no listener.
    for (quint16 &port : closed) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    GadgetTestEnv::writeFile(m_install + QStringLiteral("/Channels/mirrors.ini"),
        "[Mirrors]\r\nSan Francisco=http://127.0.0.1:" + QByteArray::number(closed[0])
            + "/wp-bin\r\nOakland=http://127.0.0.1:" + QByteArray::number(closed[1]) + "/wp-bin\r\n");
    // A city in the user's Internet values replaces the default mirror with that city's.
    if (!city.isEmpty())
        m_h->env().setUserValues("Internet", "\"(MirrorCity)\"=\"" + city + "\"\r\n");
    makeGadget();
    QSignalSpy ended(&m_assembly->run(), &SearchRun::runEnded);
    typeAndEnter(QStringLiteral("word"), QStringLiteral("red"));
    QVERIFY(ended.wait(5000));
    QCOMPARE(m_gadget->panels().tickerMember()->text(), SearchRun::kCannotConnectMessage);
    if (hint) {
        QTRY_COMPARE(m_gadget->tips().tipText()->text(), SearchRun::kBundledServerDownTip);
    } else {
        QTRY_VERIFY(
            m_gadget->tips().tipText()->text().contains(QLatin1String("refused"), Qt::CaseInsensitive));
    }
}

// The save and open panels must take Escape and Enter before the search keys do, and opening a
// saved search must make no request.
void TestSearchFlow::savedSearchPanelsComeFirst()
{
    makeGadget();
    servePage(fixture(QStringLiteral("app/results.htm")));
    QSignalSpy done(&m_assembly->transfer(), &HttpTransfer::completed);
    typeAndEnter(QStringLiteral("word"), QStringLiteral("red apple"));
    // Both transfers, page and advertisement, finish before Save is clicked.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 5000);

    GadgetPanels &panels = m_gadget->panels();
    // Escape closes the save panel and cancels nothing.
    QTest::mouseClick(m_gadget->buttons().button(GadgetButtons::Save), Qt::LeftButton);
    QVERIFY(panels.saveBox()->isVisible());
    QTest::keyClick(panels.findName(), Qt::Key_Escape);
    QVERIFY(!panels.saveBox()->isVisible());
    QVERIFY(!m_h->tipsShown.contains(QStringLiteral("Search cancelled")));
    QVERIFY(m_assembly->grid().isVisible());

    QTest::mouseClick(m_gadget->buttons().button(GadgetButtons::Save), Qt::LeftButton);
    QVERIFY(panels.saveBox()->isVisible());
    QTest::keyClicks(panels.findName(), QStringLiteral("apples"));
    QTest::keyClick(panels.findName(), Qt::Key_Return);
    // Enter saved the search instead of starting a new one.
    QCOMPARE(panels.tickerMember()->text(), QStringLiteral("Search saved successfully."));
    QVERIFY(QFileInfo::exists(m_install + QStringLiteral("/Searches/apples/results.htm")));
    QTest::qWait(300); // longer than the key flash: a start would have sent by now
    QCOMPARE(m_h->server().requests.size(), 2);
    QVERIFY(!m_gadget->isBusy());

    // Opening it again restores the form from the page header and shows its own picture at once.
    selectType(5);
    QCOMPARE(m_assembly->grid().rowCount(), 0);
    QTest::mouseClick(m_gadget->buttons().button(GadgetButtons::Open), Qt::LeftButton);
    QVERIFY(panels.chooseBox()->isVisible());
    QTableWidget *list = panels.fileList();
    QCOMPARE(list->rowCount(), 1);
    // setCurrentCell followed by Return opens the row without the mouse.
    list->setCurrentCell(0, 0);
    QTest::keyClick(list, Qt::Key_Return);
    ResultsGrid &grid = m_assembly->grid();
    QCOMPARE(grid.rowCount(), 4);
    QVERIFY(grid.isVisible());
    // The advertisement row has its picture height at once, and the request count stays at two, so
    // the saved picture was used.
    QCOMPARE(grid.rowHeight(0), 17 + ResultsGrid::kAdMargin);
    QCOMPARE(m_assembly->formState().fCurrentType, 6);
    QCOMPARE(m_assembly->form().text(SearchText::Word), QStringLiteral("red apple"));
    // The name field now holds the opened search's name, ready for a later save.
    QCOMPARE(panels.findName()->text(), QStringLiteral("apples"));
    QCOMPARE(m_h->server().requests.size(), 2);
}

void TestSearchFlow::savedSearchRestoresTheForm_data()
{
    QTest::addColumn<int>("shown"); // the type current when the saved search is opened
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QStringList>("expected"); // "name=value" of the form as the user finds it

    // The header gives the type letter, the text with '+' for each blank and the operand; the form
    // shows the blanks again.
    QTest::newRow("news FAQs, exact phrase")
        << 6
        << QByteArray("<SEARCHTYPE>f</SEARCHTYPE>\r\n<SEARCHTEXT>red+apple</SEARCHTEXT>\r\n"
                      "<SEARCHOPERAND>p</SEARCHOPERAND>")
        << QStringList { "type=1", "fUsenetType=1", "fSearchFor=2", "word=red apple", "lookIn=shown" };
    QTest::newRow("people by postal address: the state field shows, the city in the organisation field")
        << 6
        << QByteArray("<SEARCHTYPE>p</SEARCHTYPE>\r\n<SEARCHOPERAND>s</SEARCHOPERAND>\r\n"
                      "<SEARCHLNAME>Smith</SEARCHLNAME>\r\n<SEARCHFNAME>Ann</SEARCHFNAME>\r\n"
                      "<SEARCHCITY>San+Jose</SEARCHCITY>\r\n<SEARCHSTATE>CA</SEARCHSTATE>")
        << QStringList { "type=2", "fAddressType=1", "LastName=Smith", "firstName=Ann", "org=San Jose",
               "state=CA", "organizationLabel=city", "state field=shown" };
    QTest::newRow("software, best rated on windows NT")
        << 6
        << QByteArray("<SEARCHTYPE>s</SEARCHTYPE>\r\n<SEARCHTEXT>zip+tool</SEARCHTEXT>\r\n"
                      "<SEARCHOPERAND>zdsl</SEARCHOPERAND>\r\n<SEARCHPLATFORM>MS-WindowsNT</SEARCHPLATFORM>")
        << QStringList { "type=4", "fSharewareType=1", "fPlatform=2", "description=zip tool" };
    // Best rated has no PC-Games platform, so the choice falls back to the first one, 0.
    QTest::newRow("software, best rated does not offer games: the platform stays the first")
        << 6
        << QByteArray("<SEARCHTYPE>s</SEARCHTYPE><SEARCHOPERAND>zdsl</SEARCHOPERAND>"
                      "<SEARCHPLATFORM>PC-Games</SEARCHPLATFORM>")
        << QStringList { "type=4", "fSharewareType=1", "fPlatform=0" };
    QTest::newRow("stocks") << 6 << QByteArray("<SEARCHTYPE>q</SEARCHTYPE><SEARCHTEXT>ACME</SEARCHTEXT>")
                            << QStringList { "type=5", "tickerSymbol=ACME" };
    // An upper-case Y in a saved header still restores kids, type 0, though requests use the
    // lower-case y.
    QTest::newRow("kids") << 6 << QByteArray("<SEARCHTYPE>Y</SEARCHTYPE><SEARCHTEXT>dinosaurs</SEARCHTEXT>")
                          << QStringList { "type=0", "tickerSymbol=dinosaurs" };
    // Opened while stocks is current: the saved web type takes over, and the lookIn control stays
    // hidden for any words.
    QTest::newRow("web, any words, opened from stocks")
        << 5
        << QByteArray("<SEARCHTYPE>w</SEARCHTYPE>\r\n<SEARCHTEXT>red</SEARCHTEXT>\r\n"
                      "<SEARCHOPERAND>o</SEARCHOPERAND>")
        << QStringList { "type=6", "fSearchFor=1", "word=red", "lookIn=hidden" };
}

void TestSearchFlow::savedSearchRestoresTheForm()
{
    QFETCH(int, shown);
    QFETCH(QByteArray, header);
    QFETCH(QStringList, expected);

    makeGadget();
    // A minimal saved page: the header, then one result, an H1 title and an A HREF link, between
    // HR rules.
    writeAll(m_install + QStringLiteral("/Searches/kept/results.htm"),
        header + "\r\n<HR>\r\n<H1>A result</H1>\r\n<A HREF=\"http://result.example.com/\">\r\n<HR>\r\n");
    if (shown != 6)
        selectType(shown);
    QTest::mouseClick(m_gadget->buttons().button(GadgetButtons::Open), Qt::LeftButton);
    QTableWidget *list = m_gadget->panels().fileList();
    QCOMPARE(list->rowCount(), 1);
    list->setCurrentCell(0, 0);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(m_assembly->grid().isVisible());
    QCOMPARE(m_gadget->panels().findName()->text(), QStringLiteral("kept"));

    const FormState &state = m_assembly->formState();
    SearchForm &form = m_assembly->form();
    // Visibility is turned into a word so it compares as text with the expected entries.
    const auto shownOrHidden = [this](const QString &name) {
        return child(name)->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden");
    };
    // Maps each name used in the expected entries to a reader of the form state, a field or a
    // control; a name without a reader fails at the QVERIFY2 below.
    const QHash<QString, std::function<QString()>> read {
        { "type", [&] { return QString::number(state.fCurrentType); } },
        { "fUsenetType", [&] { return QString::number(state.fOptions.choice(SearchOption::NewsSource)); } },
        { "fSearchFor", [&] { return QString::number(state.fOptions.choice(SearchOption::Matching)); } },
        { "fAddressType", [&] { return QString::number(state.fOptions.choice(SearchOption::AddressKind)); } },
        { "fSharewareType",
            [&] { return QString::number(state.fOptions.choice(SearchOption::SoftwareRange)); } },
        { "fPlatform", [&] { return QString::number(state.fOptions.choice(SearchOption::Platform)); } },
        { "word", [&] { return form.text(SearchText::Word); } },
        { "tickerSymbol", [&] { return form.text(SearchText::TickerSymbol); } },
        { "description", [&] { return form.text(SearchText::Description); } },
        { "LastName", [&] { return form.text(SearchText::LastName); } },
        { "firstName", [&] { return form.text(SearchText::FirstName); } },
        { "org", [&] { return form.text(SearchText::Org); } },
        { "state", [&] { return form.text(SearchText::State); } },
        { "organizationLabel", [&] { return child<QLabel>(QStringLiteral("organizationLabel"))->text(); } },
        { "state field", [&] { return shownOrHidden(QStringLiteral("state")); } },
        { "lookIn", [&] { return shownOrHidden(QStringLiteral("lookIn")); } },
    };
    QStringList found;
    for (const QString &item : expected) {
        // section keeps the text before the first '=', so the values may hold '=' without breaking
        // the names.
        const QString name = item.section(QLatin1Char('='), 0, 0);
        QVERIFY2(read.contains(name), qPrintable(name));
        found << name + QLatin1Char('=') + read.value(name)();
    }
    // Building found in the same order as expected lets one comparison show every mismatch
    // together.
    QCOMPARE(found, expected);
}

// QTEST_MAIN creates the application object the widgets need and runs every slot; the moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSearchFlow)
#include "tst_app_searchflow.moc"
