// How a search run ends when the answer is empty, too long to ask for, too large, unreadable or
// cannot be stored, and how the advertisement row ends: through the assembled gadget against a
// loopback server.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "results/grid/resultsgrid.h"
#include "search/httptransfer.h"
#include "search/searchrun.h"
#include "search/searchtypes.h"
#include "settings/moxabelregistry.h"
#include "support/gadgetharness.h"
#include "ui/buttons.h"
#include "ui/form/searchform.h"
#include "ui/imagebutton.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Exact tip texts that tests expect not to see; if the gadget's wording changes, those checks
// would pass without proving anything.
const QString kSearchCompleted = QStringLiteral("Search completed. Displaying results.");
const QString kAdRetrieved = QStringLiteral("Successfully retrieved advertising");

// Types text of any script into a field, a key press per character, then presses Enter.
void typeAnyAndEnter(QWidget *field, const QString &text)
{
    // Each character is sent as text under an unknown key code, so letters with no key of their
    // own, such as "é", still reach the field.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// init and cleanup give each test row a fresh harness, so the server, the result files and the
// settings of one row never reach the next.
class TestRunFaults : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyAnswerNeverShowsOlderPage_data();
    void emptyAnswerNeverShowsOlderPage();
    void longRequestSentWhole_data();
    void longRequestSentWhole();
    void requestLineOver8KbRefused_data();
    void requestLineOver8KbRefused();
    void answerPastItsLimit_data();
    void answerPastItsLimit();
    void unreadablePageTold_data();
    void unreadablePageTold();
    void stopDuringAdHidesPlaceholder_data();
    void stopDuringAdHidesPlaceholder();
    void brokenAdNotAnnounced_data();
    void brokenAdNotAnnounced();
    void unwritableResultsToldAsDiskFault();
    void failedTransferLeavesNoPartialPage();

private:
    // Every test that uses it calls it before start().
    void useProxy() const;
    // A search for "red apple" that shows the fixture page and its advertisement.
    void showResultsFirst();
    // Waits up to 20 seconds for the gadget to stop being busy.
    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!m_h->gadget().isBusy(), 20000); }
    // The tip line has shown everything it was asked to show.
    void waitTipsSettled() { QTRY_VERIFY(!m_h->gadget().tips().changingOver()); }

    // Shorthands for the grid, the panels and the paths of the stored results page and
    // advertisement picture.
    ResultsGrid &grid() { return m_h->assembly().grid(); }
    GadgetPanels &panels() { return m_h->gadget().panels(); }
    QString resultsPage() const { return m_h->resultsFile(QStringLiteral("results.htm")); }
    QString adPicture() const { return m_h->resultsFile(QStringLiteral("ad.gif")); }

    // Held by pointer so that init can build a new harness for each row and cleanup can destroy it
    // before the next.
    std::unique_ptr<GadgetHarness> m_h;
};

void TestRunFaults::init()
{
    m_h = std::make_unique<GadgetHarness>();
}

void TestRunFaults::cleanup()
{
    m_h.reset();
}

void TestRunFaults::useProxy() const
{
    // The loopback server plays the proxy for a mirror known by name only, whose requests
    // therefore get the ":80" put in.
    GadgetTestEnv::writeFile(m_h->env().install() + QStringLiteral("/Channels/mirrors.ini"),
        "[Mirrors]\r\nSan Francisco=http://search.example/wp-bin\r\n");
    MoxabelRegistry settings;
    settings.SaveLong(QStringLiteral("Internet"), QStringLiteral("ProxyEnable"), 1);
    settings.SaveString(QStringLiteral("Internet"), QStringLiteral("ProxyServer"),
        "127.0.0.1:" + QByteArray::number(m_h->server().port()));
}

void TestRunFaults::showResultsFirst()
{
    // A known starting state of four rows and both files on disk, so that the later checks prove
    // the run removed them.
    m_h->servePage(GadgetHarness::fixture(QStringLiteral("app/results.htm")));
    QVERIFY(m_h->searchFor(QStringLiteral("word"), QStringLiteral("red apple")));
    waitIdle();
    QCOMPARE(grid().rowCount(), 4);
    QVERIFY(grid().isVisible());
    QVERIFY(QFile::exists(resultsPage()));
    QVERIFY(QFile::exists(adPicture()));
}

void TestRunFaults::emptyAnswerNeverShowsOlderPage_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("refuse"); // nobody listens any more
    QTest::addColumn<QString>("reason"); // on the tip line; empty: not checked

    const QString empty = QStringLiteral("The server sent an empty answer.");
    QTest::newRow("closed without a byte") << QByteArray() << false << empty;
    QTest::newRow("a 200 status and headers, no body")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n") << false << empty;
    QTest::newRow("connection refused: the older page is gone all the same")
        << QByteArray() << true << QString();
}

void TestRunFaults::emptyAnswerNeverShowsOlderPage()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, refuse);
    QFETCH(QString, reason);

    m_h->start();
    showResultsFirst();

    // The server is closed before the next search, so that search cannot connect at all.
    if (refuse)
        m_h->server().close();
    // Every request then gets the row's raw bytes and nothing else.
    m_h->server().respond = [answer](const QByteArray &) { return LoopbackServer::Reply { answer }; };
    // Cleared so that only the tips of the second run are looked at.
    m_h->tipsShown.clear();
    QSignalSpy beeped(&m_h->assembly(), &GadgetAssembly::beeped);
    QVERIFY(m_h->searchFor(QStringLiteral("word"), QStringLiteral(" pie")));

    // In all three rows the run beeps once and reports it cannot connect, and the grid and both
    // files from the first search are gone.
    QCOMPARE(beeped.count(), 1);
    QCOMPARE(m_h->message(), SearchRun::kCannotConnectMessage);
    QVERIFY(!m_h->tipsShown.contains(kSearchCompleted));
    QCOMPARE(grid().rowCount(), 0);
    QVERIFY(!grid().isVisible());
    QVERIFY(!panels().badResults()->isVisible());
    QVERIFY(!QFile::exists(resultsPage()));
    QVERIFY(!QFile::exists(adPicture()));
    QVERIFY(!m_h->gadget().isBusy());
    QCOMPARE(m_h->startLook(), QString());
    if (!reason.isEmpty())
        QTRY_COMPARE(m_h->tipText(), reason);
}

void TestRunFaults::longRequestSentWhole_data()
{
    QTest::addColumn<bool>("proxy");
    QTest::newRow("direct") << false;
    QTest::newRow("through a proxy") << true;
}

void TestRunFaults::longRequestSentWhole()
{
    QFETCH(bool, proxy);

    if (proxy)
        useProxy();
    m_h->start();
    m_h->servePage(GadgetHarness::fixture(QStringLiteral("app/nothing.htm")));
    // Far past a thousand characters once escaped, with escapes all the way through.
    const QString words = QStringLiteral("pommes ") + QString(300, QChar(0xE9)) + QStringLiteral(" r\u00F6d");
    QSignalSpy ended(&m_h->assembly().run(), &SearchRun::runEnded);
    typeAnyAndEnter(m_h->child(QStringLiteral("word")), words);
    QVERIFY(ended.wait(5000));
    QCOMPARE(m_h->assembly().form().text(SearchText::Word), words);

    // Through the proxy the request names the whole URL, with ":80" added for the name-only
    // mirror; sent direct it gives only the path.
    const QByteArray target = proxy ? QByteArray("http://search.example:80") : QByteArray();
    const QByteArray expected = "GET " + target + "/wp-bin/search?t=w&s=" + queryValue(words) + "&o=a\r\n";
    QVERIFY(expected.size() > 1800);
    // Exactly one request line, sent whole and byte for byte, ending in CR LF.
    QCOMPARE(m_h->server().requests, QByteArrayList { expected });
    // The nothing.htm fixture ends on the bad-results panel, which shows the answer to the long
    // request arrived.
    QVERIFY(panels().badResults()->isVisible());
}

void TestRunFaults::requestLineOver8KbRefused_data()
{
    QTest::addColumn<bool>("proxy");
    QTest::newRow("direct") << false;
    QTest::newRow("through a proxy") << true;
}

void TestRunFaults::requestLineOver8KbRefused()
{
    QFETCH(bool, proxy);

    if (proxy)
        useProxy();
    m_h->start();
    m_h->servePage(GadgetHarness::fixture(QStringLiteral("app/nothing.htm")));
    // Each letter goes out as two %XX escapes: 1,500 letters are 9,000 characters.
    const QString words(1500, QChar(0xE9));
    QSignalSpy beeped(&m_h->assembly(), &GadgetAssembly::beeped);
    QSignalSpy ended(&m_h->assembly().run(), &SearchRun::runEnded);
    typeAnyAndEnter(m_h->child(QStringLiteral("word")), words);
    QVERIFY(ended.wait(5000));
    QCOMPARE(m_h->assembly().form().text(SearchText::Word), words);

    // The request is refused before it is sent, so the server saw nothing and the tip names the 8
    // KB limit.
    QCOMPARE(beeped.count(), 1);
    QCOMPARE(m_h->message(), SearchRun::kRequestTooLongMessage);
    QTRY_VERIFY(m_h->tipText().contains(QLatin1String("8 KB")));
    QVERIFY(m_h->server().requests.isEmpty());
    QVERIFY(!m_h->gadget().isBusy());
    QCOMPARE(m_h->startLook(), QString());
    QVERIFY(!panels().badResults()->isVisible());
    QVERIFY(!m_h->tipsShown.contains(kSearchCompleted));
}

void TestRunFaults::answerPastItsLimit_data()
{
    QTest::addColumn<bool>("advertisement"); // false: the results page
    QTest::addColumn<qint64>("limit");
    // Each limit is in bytes; the stream is sent to four 64 KB chunks past it, 256 KB in all, so
    // it always crosses the limit.
    QTest::newRow("results page past 64 MB") << false << qint64(64) * 1024 * 1024;
    QTest::newRow("advertisement past 2 MB") << true << qint64(2) * 1024 * 1024;
}

void TestRunFaults::answerPastItsLimit()
{
    QFETCH(bool, advertisement);
    QFETCH(qint64, limit);

    m_h->start();
    QByteArray page = GadgetHarness::fixture(QStringLiteral("app/results.htm"));
    // The page's @PORT@ is replaced so the advertisement link it contains leads back to the
    // loopback server.
    page.replace("@PORT@", QByteArray::number(m_h->server().port()));
    // The stream never ends: only the gadget's own limit stops it.
    const QByteArray chunk(64 * 1024, 'x');
    const qint64 total = limit + 4 * chunk.size();
    m_h->server().respond = [=](const QByteArray &line) -> LoopbackServer::Reply {
        // The endless stream goes to advertisement requests when advertisement is true, and
        // otherwise to every other request, the results page among them.
        if (line.startsWith("GET /ads/") == advertisement)
            return { chunk, false, total };
        return { page };
    };
    QSignalSpy ended(&m_h->assembly().run(), &SearchRun::runEnded);
    QTest::keyClicks(m_h->child(QStringLiteral("word")), QStringLiteral("red apple"));
    QTest::keyClick(m_h->child(QStringLiteral("word")), Qt::Key_Return);
    // Up to a minute, as 64 MB must stream before the limit is reached.
    QVERIFY(ended.wait(60000));
    waitIdle();
    waitTipsSettled();

    if (advertisement) {
        // The results stay; the row that waited for the picture goes.
        QVERIFY(grid().isVisible());
        QCOMPARE(grid().rowCount(), 4);
        // A row height of 0 means the advertisement row has been hidden.
        QCOMPARE(grid().rowHeight(0), 0);
        QVERIFY(!QFile::exists(adPicture()));
        QVERIFY(!m_h->tipsShown.contains(kAdRetrieved));
    } else {
        QCOMPARE(m_h->message(), SearchRun::kAnswerTooLargeMessage);
        QVERIFY(m_h->tipText().contains(QLatin1String("64 MB")));
        QVERIFY(!QFile::exists(resultsPage()));
        QVERIFY(!grid().isVisible());
        QVERIFY(!m_h->tipsShown.contains(kSearchCompleted));
    }
    QCOMPARE(m_h->startLook(), QString());
}

void TestRunFaults::unreadablePageTold_data()
{
    QTest::addColumn<QByteArray>("page");

    QTest::newRow("a link line whose URL is never closed")
        << QByteArray("<SEARCHTYPE>w</SEARCHTYPE>\r\n<HR>\r\n<H1>Red apples</H1>\r\n"
                      "<A HREF=\"http://apples.example.com/red>\r\n<HR>\r\n");
    // Multiplying by 7, which shares no factor with 256, walks through every byte value, so each
    // of the 256 values appears in the garbage.
    QByteArray garbage;
    for (int i = 0; i < 64 * 1024; ++i)
        garbage += char((i * 7 + 3) % 256);
    QTest::newRow("binary garbage") << garbage;
    // A page of 2 MB with no line break, then one with a header but no records.
    QTest::newRow("2 MB without a line break") << QByteArray(2 * 1024 * 1024, 'x');
    QTest::newRow("a header and no records at all") << QByteArray("<SEARCHTYPE>w</SEARCHTYPE>\r\n<HR>\r\n");
}

void TestRunFaults::unreadablePageTold()
{
    QFETCH(QByteArray, page);

    m_h->start();
    m_h->servePage(page);
    QVERIFY(m_h->searchFor(QStringLiteral("word"), QStringLiteral("red apple")));
    waitIdle();

    // The same panels as panels(), under another name.
    const GadgetPanels &loader = m_h->gadget().panels();
    QVERIFY(panels().badResults()->isVisible());
    // The error panel and the tip line both show the unreadable-page text, and neither hint shows.
    QCOMPARE(loader.errorString()->text(), ResultsGrid::kUnreadablePageText);
    QVERIFY(!loader.fewerHint()->isVisible());
    QVERIFY(!loader.opHint()->isVisible());
    QVERIFY(!grid().isVisible());
    QCOMPARE(grid().rowCount(), 0);
    QTRY_COMPARE(m_h->tipText(), ResultsGrid::kUnreadablePageText);
    QCOMPARE(m_h->startLook(), QString());
}

void TestRunFaults::stopDuringAdHidesPlaceholder_data()
{
    QTest::addColumn<bool>("escape"); // false: a click on Stop
    QTest::newRow("Escape") << true;
    QTest::newRow("Stop button") << false;
}

void TestRunFaults::stopDuringAdHidesPlaceholder()
{
    QFETCH(bool, escape);

    m_h->start();
    // The page arrives, and then the advertisement is sent only in part and never finished.
    m_h->servePage(GadgetHarness::fixture(QStringLiteral("app/results.htm")), true);
    QSignalSpy data(&m_h->assembly().transfer(), &HttpTransfer::dataArrived);
    m_h->typeAndEnter(QStringLiteral("word"), QStringLiteral("red apple"));
    // Part of the picture has arrived; the rest never comes.
    QTRY_VERIFY_WITH_TIMEOUT(!data.isEmpty() && data.constLast().at(0).toInt() == 1, 5000);
    QCOMPARE(grid().results().text(0), ResultsModel::kRetrievingAdvertisement);
    QVERIFY(grid().rowHeight(0) > 0);

    // Escape goes to the grid; otherwise the Start button is clicked while the run is busy.
    if (escape)
        QTest::keyClick(&grid(), Qt::Key_Escape);
    else
        QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::Start), Qt::LeftButton);
    waitIdle();

    QVERIFY(grid().isVisible());
    QCOMPARE(grid().rowCount(), 4);
    // The first result row keeps its title and text, joined by "\r".
    QCOMPARE(
        grid().results().text(1), QStringLiteral("Red apples\rAll about red apples."));
    // The placeholder row is hidden and no longer shows the retrieving text, and no partial
    // picture is left on disk.
    QCOMPARE(grid().rowHeight(0), 0);
    QVERIFY(grid().results().text(0) != ResultsModel::kRetrievingAdvertisement);
    QVERIFY(!QFile::exists(adPicture()));
    QCOMPARE(m_h->startLook(), QString());
}

void TestRunFaults::brokenAdNotAnnounced_data()
{
    QTest::addColumn<QString>("picture");
    // A file that is no image at all, and a GIF that ends early.
    QTest::newRow("not a picture") << QStringLiteral("grid/notanimage.gif");
    QTest::newRow("a GIF cut short") << QStringLiteral("grid/truncated.gif");
}

void TestRunFaults::brokenAdNotAnnounced()
{
    QFETCH(QString, picture);

    m_h->start();
    QByteArray page = GadgetHarness::fixture(QStringLiteral("app/results.htm"));
    page.replace("@PORT@", QByteArray::number(m_h->server().port()));
    const QByteArray bytes = GadgetHarness::fixture(picture);
    m_h->server().respond = [page, bytes](const QByteArray &line) -> LoopbackServer::Reply {
        return { line.startsWith("GET /ads/") ? bytes : page };
    };
    QSignalSpy completed(&m_h->assembly().transfer(), &HttpTransfer::completed);
    m_h->typeAndEnter(QStringLiteral("word"), QStringLiteral("red apple"));
    // Two completed transfers: the results page, then the picture.
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 2, 5000);
    waitIdle();
    waitTipsSettled();

    QCOMPARE(grid().rowHeight(0), 0);
    QCOMPARE(grid().rowCount(), 4);
    QVERIFY(grid().isVisible());
    // On failure the message lists every tip shown, separated by " | ".
    QVERIFY2(!m_h->tipsShown.contains(kAdRetrieved), qPrintable(m_h->tipsShown.join(QLatin1String(" | "))));
}

void TestRunFaults::unwritableResultsToldAsDiskFault()
{
    m_h->start();
    m_h->servePage(GadgetHarness::fixture(QStringLiteral("app/nothing.htm")));
    // A folder where the page must go: no file can be made there, whoever runs the test.
    QVERIFY(QDir().mkpath(resultsPage()));
    QSignalSpy beeped(&m_h->assembly(), &GadgetAssembly::beeped);
    QVERIFY(m_h->searchFor(QStringLiteral("word"), QStringLiteral("red")));

    QCOMPARE(beeped.count(), 1);
    QCOMPARE(m_h->message(), SearchRun::kDiskFaultMessage);
    QTRY_VERIFY(m_h->tipText().startsWith(QLatin1String("Cannot write")));
    // The page was fetched once; only writing it failed, so the run ends with the disk-fault
    // message.
    QCOMPARE(m_h->server().requests.size(), 1);
    QVERIFY(!panels().badResults()->isVisible());
    QVERIFY(!m_h->gadget().isBusy());
    QCOMPARE(m_h->startLook(), QString());
}

void TestRunFaults::failedTransferLeavesNoPartialPage()
{
    m_h->start();
    // A 300 ms idle timeout, so the silent server is given up on quickly.
    m_h->assembly().transfer().setIdleTimeout(300);
    // Half a page, then the server falls silent until the gadget gives up on it.
    const QByteArray page = GadgetHarness::fixture(QStringLiteral("app/results.htm"));
    m_h->server().respond = [page](const QByteArray &) {
        return LoopbackServer::Reply { page.left(page.size() / 2), false };
    };
    QSignalSpy data(&m_h->assembly().transfer(), &HttpTransfer::dataArrived);
    QVERIFY(m_h->searchFor(QStringLiteral("word"), QStringLiteral("red")));

    // Data did arrive, and still no partial results page is left and the grid stays hidden.
    QVERIFY(!data.isEmpty());
    QCOMPARE(m_h->message(), SearchRun::kCannotConnectMessage);
    QTRY_VERIFY(m_h->tipText().startsWith(QLatin1String("No data from")));
    QVERIFY(!QFile::exists(resultsPage()));
    QVERIFY(!grid().isVisible());
    QVERIFY(!m_h->gadget().isBusy());
}

QTEST_MAIN(TestRunFaults)
#include "tst_app_runfaults.moc"
