// The gadget window searching the real server over loopback, from typed words to the results grid.
#include "fixtureindex.h"

#include "app/gadgetassembly.h"
#include "app/gadgetprogram.h"
#include "support/gadgettestenv.h"
#include "app/searchgadget.h"
#include "platform/sound.h"
#include "results/grid/resultsgrid.h"
#include "search/httptransfer.h"
#include "server/houseads.h"
#include "server/searchserver.h"
#include "server/searchservice.h"
#include "ui/form/formcontrols.h"
#include "ui/form/searchform.h"
#include "ui/panels.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using server::SearchServer;
using server::SearchService;

// Each test function gets a fresh gadget from init and loses it in cleanup. The index, the service
// and the loopback server are built once in initTestCase and shared by every row.
class TestServerGadget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Each test function gets its own install and a new program, so no state carries over from the
    // previous row.
    void init();
    // The raw pointers point into m_program, so they are cleared first. The program is reset
    // before the player it was handed, and the environment goes last.
    void cleanup();

    void resultsShow_data();
    void resultsShow();
    void nothingMatches();

private:
    // qFatal stops the whole test run rather than failing one row, so a misspelled control name
    // cannot pass unnoticed.
    template <typename T = QWidget> T *child(const QString &name) const
    {
        T *w = m_gadget->findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    // Picks the type, clicks the options, types "field=text" entries into their fields, and
    // presses Enter in the last.
    void search(int type, const QStringList &fields, const QStringList &options = {});

    // Holds index.sqlite for the test object's lifetime.
    QTemporaryDir m_indexDir;
    // Declared after m_indexDir and before m_server. Members are destroyed in reverse order, so
    // the server, which holds a raw pointer to the service, goes first, and the directory goes
    // last.
    std::unique_ptr<SearchService> m_service;
    std::unique_ptr<SearchServer> m_server;

    std::unique_ptr<GadgetTestEnv> m_env;
    QString m_install;
    std::unique_ptr<platform::RecordingSoundPlayer> m_player;
    std::unique_ptr<GadgetProgram> m_program;
    // Not owned: both point into m_program and are valid only between init and cleanup.
    SearchGadget *m_gadget = nullptr;
    GadgetAssembly *m_assembly = nullptr;
};

void TestServerGadget::initTestCase()
{
    QVERIFY(m_indexDir.isValid());
    const QString db = m_indexDir.filePath(QStringLiteral("index.sqlite"));
    QVERIFY(buildFixtureIndex(db));
    server::ServiceOptions so;
    so.dbPath = db;
    so.threads = 2;
    m_service = std::make_unique<SearchService>(so);
    QString error;
    QVERIFY2(m_service->open(&error), qPrintable(error));
    server::ServerOptions options;
    // Port 0 lets the system pick a free port; init reads back the one actually bound through
    // port().
    options.port = 0;
    m_server = std::make_unique<SearchServer>(m_service.get(), options);
    QVERIFY2(m_server->listen(&error), qPrintable(error));
}

void TestServerGadget::init()
{
    m_env = std::make_unique<GadgetTestEnv>();
    m_install = m_env->install();
    // Passes the server's real bound port, since the test asked for port 0.
    m_env->setMirrorPort(m_server->port());

    SearchGadget::Environment env;
    // 1440 twips per inch at 96 pixels per inch gives 15.
    env.twipsPerPixel = 15;
    env.primaryScreen = env.virtualDesktop = QRect(0, 0, 1280, 1024);
    // The gadget as the program builds and wires it; the program loads the window.
    m_player = std::make_unique<platform::RecordingSoundPlayer>();
    GadgetProgram::Options options;
    options.environment = env;
    options.player = m_player.get();
    m_program = std::make_unique<GadgetProgram>(options);
    m_gadget = &m_program->gadget();
    m_assembly = &m_program->assembly();
    // Connect timeout in milliseconds for the transfer the search runs through.
    m_assembly->transfer().setConnectTimeout(5000);
    m_gadget->show();
    m_gadget->firstActivation();
}

void TestServerGadget::cleanup()
{
    m_assembly = nullptr;
    m_gadget = nullptr;
    m_program.reset();
    m_player.reset();
    m_env.reset();
}

void TestServerGadget::search(int type, const QStringList &fields, const QStringList &options)
{
    // Clicks only when the type differs. The QCOMPARE then checks that the form really switched.
    if (type != m_assembly->formState().fCurrentType)
        QTest::mouseClick(m_assembly->form().typeButton(type), Qt::LeftButton);
    QCOMPARE(m_assembly->formState().fCurrentType, type);
    for (const QString &option : options)
        QTest::mouseClick(child(option), Qt::LeftButton, {}, QPoint(3, 3));
    QWidget *last = nullptr;
    for (const QString &f : fields) {
        // Splits at the first '=': "LastName=Smith" gives eq 8, field "LastName" and text "Smith".
        const int eq = f.indexOf(QLatin1Char('='));
        last = child(f.left(eq));
        QTest::keyClicks(last, f.mid(eq + 1));
    }
    // Fails when no field was given, since Enter needs somewhere to go.
    QVERIFY(last);
    QTest::keyClick(last, Qt::Key_Return);
}

void TestServerGadget::resultsShow_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("fields"); // "field=typed text"
    QTest::addColumn<QStringList>("options"); // option controls clicked first
    QTest::addColumn<QString>("firstTitle");
    QTest::addColumn<QString>("firstLink");
    // Counts result rows only; the advertisement row is added to it in resultsShow.
    QTest::addColumn<int>("results");

    const QStringList none;
    // The row names pair each type number with its kind of search: 4 software, 6 web, 2 people, 5
    // stocks, 8 headlines, 0 kids.
    QTest::newRow("software from the package list, platform ignored")
        << 4 << QStringList {"description=pixel art"} << none << "pixelpaint" << "https://pixelpaint.example.org/"
        << 1;
    QTest::newRow("software, best rated: the most depended-on package first")
        << 4 << QStringList {"description=image editor"} << QStringList {"sharewareType(1)"} << "bigdraw"
        << "https://packages.debian.org/bigdraw" << 4;
    QTest::newRow("software, best rated on windows NT: other platforms left out")
        << 4 << QStringList {"description=zip"} << QStringList {"sharewareType(1)", "platform(2)"} << "ZipMaster NT"
        << "https://zip.example.org/nt" << 2;
    QTest::newRow("web finds a feed article")
        << 6 << QStringList {"word=lighthouse keeper"} << none << "Lighthouse keeper retires after forty years"
        << "https://gazette.example.org/lighthouse" << 1;
    // The typed text has an unclosed NEAR( and must come back as a literal match, not as a syntax
    // error.
    QTest::newRow("web: search syntax typed is searched for")
        << 6 << QStringList {"word=NEAR(x"} << none << "Quotes \"and\" OR operators: NEAR(x y) title:z"
        << "https://quotes.example.org/" << 1;
    QTest::newRow("people, e-mail: first name narrows")
        << 2 << QStringList {"LastName=Smith", "firstName=Ann"} << none << "Ann Smith"
        << "mailto:ann.smith@gazette.example.org" << 1;
    QTest::newRow("stocks") << 5 << QStringList {"tickerSymbol=ACME"} << none << "ACME Corporation (ACME)"
                            << "https://quotes.example.org/ACME" << 1;
    QTest::newRow("headlines from an Atom feed")
        << 8 << QStringList {"tickerSymbol=snow"} << none << "Snow expected in the valley"
        << "https://weather.example.org/snow" << 1;
    QTest::newRow("kids") << 0 << QStringList {"tickerSymbol=dinosaurs"} << none << "Dinosaurs for kids"
                          << "https://kids.example.org/dinosaurs" << 1;
}

void TestServerGadget::resultsShow()
{
    QFETCH(int, type);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, options);
    QFETCH(QString, firstTitle);
    QFETCH(QString, firstLink);
    QFETCH(int, results);

    ResultsGrid &grid = m_assembly->grid();
    // The spy is attached before search() so that no completion is missed.
    QSignalSpy completed(&m_assembly->transfer(), &HttpTransfer::completed);
    search(type, fields, options);
    // The page, then the advertisement picture: both fetched, and the run over.
    QTRY_VERIFY_WITH_TIMEOUT(completed.count() == 2 && !m_gadget->isBusy(), 10000);

    QVERIFY(grid.isVisible());
    QVERIFY(!m_gadget->panels().badResults()->isVisible());
    // For example, 4 results give 5 rows, with row 0 being the advertisement.
    QCOMPARE(grid.rowCount(), 1 + results); // the advertisement row first
    // A row's text is split into lines by '\r'; the title is the part before the first one.
    QCOMPARE(grid.results().text(1).section(QLatin1Char('\r'), 0, 0), firstTitle);
    QCOMPARE(grid.results().link(1), firstLink);
    QCOMPARE(child<QLabel>(QStringLiteral("headerLabel"))->text(), QStringLiteral("Trawlix local index"));

    // The picture is one of the server's own, shown at its height plus the margin.
    QFile ad(m_install + QStringLiteral("/Searches/results/ad.gif"));
    QVERIFY(ad.open(QIODevice::ReadOnly));
    const QByteArray gif = ad.readAll();
    bool served = false;
    for (const server::AdArt &art : server::houseAds())
        served = served || art.gif == gif;
    QVERIFY(served);
    const QImage picture = QImage::fromData(gif, "GIF");
    QVERIFY(!picture.isNull());
    // Row 0 is sized from the decoded GIF, for example picture height plus ResultsGrid::kAdMargin.
    QCOMPARE(grid.rowHeight(0), picture.height() + ResultsGrid::kAdMargin);
    QVERIFY(!grid.results().adPicture(0).isNull());
    // The advertisement's link goes back through the same loopback server's /wp-bin on its bound
    // port.
    QVERIFY(grid.results().link(0).startsWith(QStringLiteral("http://127.0.0.1:%1/wp-bin").arg(m_server->port())));
}

void TestServerGadget::nothingMatches()
{
    // Waits on the run's end rather than on transfer completions, since a search with no results
    // may fetch no advertisement.
    QSignalSpy ended(&m_assembly->run(), &SearchRun::runEnded);
    // Type 6 is the web search; "xylophone" is expected to match nothing in the fixture index.
    search(6, {QStringLiteral("word=xylophone")});
    QVERIFY(ended.wait(10000));
    QVERIFY(m_gadget->panels().badResults()->isVisible());
    QVERIFY(!m_assembly->grid().isVisible());
    QCOMPARE(m_gadget->panels().errorString()->text(),
        QStringLiteral("Nothing matches your search request. You may want to try again, this time:"));
    QVERIFY(m_gadget->panels().fewerHint()->isVisible());
    QVERIFY(m_gadget->panels().opHint()->isVisible());
}

QTEST_MAIN(TestServerGadget)
#include "tst_server_gadget.moc"
