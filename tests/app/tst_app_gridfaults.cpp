// The results grid in the assembled window: the download button following the check marks, the
// advertisement row, the engine logo, page text shown as text, and very long result texts.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "results/grid/resultsgrid.h"
#include "support/gadgetharness.h"
#include "support/testfiles.h"
#include "ui/buttons.h"
#include "ui/flows/savedsearchflows.h"
#include "ui/imagebutton.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QtEndian>
#include <memory>

namespace {

// A results page of the current search: an advertisement record first when ad is set, the
// engine line, then one record per (title, link).
QByteArray resultsPage(const QList<QPair<QByteArray, QByteArray>> &rows, bool ad = true,
    const QByteArray &engineLabel = "Example Engine",
    const QByteArray &engineLink = "http://engine.example.com/")
{
    QByteArray page
        = "<HTML><TITLE>Trawlix results</TITLE>\r\n"
          "<SEARCHTYPE>w</SEARCHTYPE><SEARCHTEXT>red+apple</SEARCHTEXT><SEARCHOPERAND>a</SEARCHOPERAND>\r\n"
          "<HR>\r\n";
    if (ad) {
        page += "<IMG SRC=\"http://127.0.0.1:@PORT@/ads/ad.gif\">\r\n";
        page += "<A HREF=\"http://ads.example.com/\">\r\n<HR>\r\n";
    }
    page += "<SE>" + engineLabel + "</SE>\r\n<A HREF=\"" + engineLink + "\">\r\n";
    for (const auto &[title, link] : rows)
        page += "<H1>" + title + "</H1>\r\n<A HREF=\"" + link + "\">\r\n<HR>\r\n";
    return page;
}

const QByteArray kRed = "http://apples.example.com/red";
const QByteArray kPie = "http://pie.example.com/";
const QByteArray kMail = "mailto:grower@example.com";

// The rows of the fixture page: the advertisement, two web results and a mail result.
QByteArray standardPage()
{
    return resultsPage({ { "Red apples", kRed }, { "Apple pie", kPie }, { "Write to the grower", kMail } });
}

// Whether a label shows its text as it is, or would read it as markup.
bool showsLiterally(const QLabel *label)
{
    return label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

} // namespace

class TestGridFaults : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void downloadFollowsMarks_data();
    void downloadFollowsMarks();
    void uncheckingTheLastMarkDims();
    void advertisementNeverChecked_data();
    void advertisementNeverChecked();
    void nothingToDownload_data();
    void nothingToDownload();
    void engineLogo_data();
    void engineLogo();
    void pageTextShownAsText_data();
    void pageTextShownAsText();
    void longTextIsCut();
    void longLinkIsCutOnTheTipLine();
    void noProgramToOpenIsSaid_data();
    void noProgramToOpenIsSaid();
    void openedBarLeavesTheLettersWhole();

private:
    void start();
    // Serves page, searches and waits until the search and its advertisement are done.
    void search(const QByteArray &page);
    // Writes the saved search "apples" with page and check flags, and opens it.
    void openSaved(const QByteArray &page, const QList<qint32> &checks);
    void clickCheckBox(int row);
    // The pointer moves over w, no button held.
    static void hover(QWidget *w, QPoint p);
    void hoverRow(int row, int x);
    void clickDownload();
    QString downloadLook() { return m_h->gadget().buttons().look(GadgetButtons::Schedule); }
    QString cacheSite() const { return m_h->env().install() + QStringLiteral("/Delivery/User/search.htm"); }
    QByteArray cacheSiteFor(const QList<QByteArray> &urls) const;
    ResultsGrid &grid() { return m_h->assembly().grid(); }

    std::unique_ptr<GadgetHarness> m_h;
    QList<QStringList> m_started; // downloader starts: program, then its arguments
    QList<QUrl> m_opened;
};

void TestGridFaults::init()
{
    m_h = std::make_unique<GadgetHarness>();
    m_started.clear();
    m_opened.clear();
    // An installation has the downloader's folder.
    QVERIFY(QDir().mkpath(m_h->env().install() + QStringLiteral("/Delivery/User")));
}

void TestGridFaults::cleanup()
{
    m_h.reset();
}

void TestGridFaults::start()
{
    m_h->start();
    // The desktop's browser and the downloader program are the machine's: record instead.
    m_h->assembly().flows().shell().setProcessStarter(
        [this](const QString &program, const QStringList &args) {
            m_started << (QStringList { program } + args);
            return true;
        });
    m_h->assembly().grid().shell().setUrlOpener([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
}

void TestGridFaults::search(const QByteArray &page)
{
    m_h->servePage(page);
    QVERIFY(m_h->searchFor(QStringLiteral("word"), QStringLiteral("red apple"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->gadget().isBusy(), 10000);
    QVERIFY(grid().isVisible());
}

void TestGridFaults::openSaved(const QByteArray &page, const QList<qint32> &checks)
{
    const QString folder = m_h->env().install() + QStringLiteral("/Searches/apples/");
    QByteArray bytes = page;
    bytes.replace("@PORT@", QByteArray::number(m_h->server().port()));
    writeAll(folder + QStringLiteral("results.htm"), bytes);
    writeAll(folder + QStringLiteral("ad.gif"), GadgetHarness::fixture(QStringLiteral("grid/ad.gif")));
    QByteArray flags(checks.size() * 4, '\0');
    for (qsizetype i = 0; i < checks.size(); ++i)
        qToLittleEndian<qint32>(checks.at(i), flags.data() + i * 4);
    writeAll(folder + QStringLiteral("checks.tjc"), flags);

    GadgetPanels &panels = m_h->gadget().panels();
    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::Open), Qt::LeftButton);
    QVERIFY(panels.chooseBox()->isVisible());
    QTableWidget *list = panels.fileList();
    QCOMPARE(list->rowCount(), 1);
    list->setCurrentCell(0, 0);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(grid().isVisible());
    QCOMPARE(grid().rowCount(), checks.size());
}

void TestGridFaults::clickCheckBox(int row)
{
    // Zone 0 of the icon cell, as the user clicks it.
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, QPoint(8, grid().rowViewportPosition(row) + 7));
}

void TestGridFaults::hover(QWidget *w, QPoint p)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void TestGridFaults::hoverRow(int row, int x)
{
    hover(grid().viewport(), QPoint(x, grid().rowViewportPosition(row) + 7));
}

void TestGridFaults::clickDownload()
{
    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::Schedule), Qt::LeftButton);
}

QByteArray TestGridFaults::cacheSiteFor(const QList<QByteArray> &urls) const
{
    QByteArray expected = "<cachesite name=\"Search\">\r\n";
    for (const QByteArray &url : urls)
        expected += "    <cacheitem href=" + url + ">\r\n";
    return expected + "</cachesite>";
}

// --- The download button follows the grid's marks -------------------------------------------------

void TestGridFaults::downloadFollowsMarks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QList<QByteArray>>("delivered");
    QTest::newRow("a click in a result's check box") << "click" << QList<QByteArray> { kPie };
    QTest::newRow("Space on the current result") << "space" << QList<QByteArray> { kRed };
    QTest::newRow("Alt+A, then Download at once") << "altA" << QList<QByteArray> { kRed, kPie };
    QTest::newRow("a saved search opened with its check marks") << "saved" << QList<QByteArray> { kPie };
}

void TestGridFaults::downloadFollowsMarks()
{
    QFETCH(QString, how);
    QFETCH(QList<QByteArray>, delivered);

    start();
    QCOMPARE(downloadLook(), QStringLiteral("downloadDim"));
    if (how == QLatin1String("saved")) {
        openSaved(standardPage(), { 0, 0, 1, 0 });
    } else {
        search(standardPage());
        QCOMPARE(downloadLook(), QStringLiteral("downloadDim"));
        if (how == QLatin1String("click")) {
            clickCheckBox(2);
        } else if (how == QLatin1String("space")) {
            // The user clicks on the first result's text, then presses Space.
            QTest::mouseClick(
                grid().viewport(), Qt::LeftButton, {}, QPoint(100, grid().rowViewportPosition(1) + 20));
            QCOMPARE(grid().currentRow(), 1);
            QTest::keyClick(&grid(), Qt::Key_Space);
        } else {
            QTest::keyClick(&grid(), Qt::Key_A, Qt::AltModifier);
        }
    }
    QCOMPARE(downloadLook(), QString());

    clickDownload();
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.at(0).mid(1), QStringList { QStringLiteral("start,4") });
    QVERIFY(m_started.at(0).at(0).startsWith(m_h->env().install()));
    QCOMPARE(readAll(cacheSite()), cacheSiteFor(delivered));
}

void TestGridFaults::uncheckingTheLastMarkDims()
{
    start();
    search(standardPage());
    clickCheckBox(1);
    clickCheckBox(2);
    QCOMPARE(downloadLook(), QString());
    clickCheckBox(1);
    QCOMPARE(downloadLook(), QString());
    clickCheckBox(2);
    QCOMPARE(downloadLook(), QStringLiteral("downloadDim"));
    clickDownload();
    QVERIFY(m_started.isEmpty());
    QVERIFY(!QFile::exists(cacheSite()));

    // A new search takes the marks away, and the dimmed look comes back with them.
    QTest::keyClick(&grid(), Qt::Key_A, Qt::AltModifier);
    QCOMPARE(downloadLook(), QString());
    search(standardPage());
    QCOMPARE(downloadLook(), QStringLiteral("downloadDim"));
}

// --- The advertisement row ------------------------------------------------------------------------

void TestGridFaults::advertisementNeverChecked_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a click in its check box") << "click";
    QTest::newRow("Space on it") << "space";
    QTest::newRow("Alt+A") << "altA";
    QTest::newRow("a saved search's check file marks it") << "saved";
}

void TestGridFaults::advertisementNeverChecked()
{
    QFETCH(QString, how);

    start();
    if (how == QLatin1String("saved")) {
        openSaved(standardPage(), { 1, 1, 0, 0 });
    } else {
        search(standardPage());
        // The advertisement's own link is a web address like any other.
        QCOMPARE(grid().results().link(0), QStringLiteral("http://ads.example.com/"));
        QVERIFY(grid().rowHeight(0) > 0);
        if (how == QLatin1String("click")) {
            clickCheckBox(0);
            clickCheckBox(1); // a result beside it is checkable
        } else if (how == QLatin1String("space")) {
            // The user clicks on the advertisement's picture, then presses Space.
            QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, QPoint(100, 5));
            QCOMPARE(grid().currentRow(), 0);
            QTest::keyClick(&grid(), Qt::Key_Space);
            clickCheckBox(1);
        } else {
            QTest::keyClick(&grid(), Qt::Key_A, Qt::AltModifier);
        }
    }
    QVERIFY(!grid().results().isChecked(0));
    QVERIFY(grid().results().isChecked(1));
    QCOMPARE(grid().rowGlyphs(0).check, 0); // no check box is drawn for it

    clickDownload();
    QCOMPARE(m_started.size(), 1);
    const QByteArray list = readAll(cacheSite());
    QVERIFY2(!list.contains("ads.example.com"), list.constData());
    QVERIFY2(list.contains(kRed), list.constData());
}

// --- Nothing to hand off --------------------------------------------------------------------------

void TestGridFaults::nothingToDownload_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("how");
    QTest::newRow("only mail results, marked by Alt+A") << resultsPage(
        { { "Write to the grower", kMail }, { "Write to the baker", "mailto:baker@example.com" } }, false)
                                                        << "altA";
    QTest::newRow("a local file link, checked by click")
        << resultsPage({ { "Passwords", "file:///etc/passwd" } }, false) << "click";
    QTest::newRow("a news link and a mail link, marked by Alt+A") << resultsPage(
        { { "Apple growers", "news:rec.gardens.apples" }, { "Write to the grower", kMail } }, false)
                                                                  << "altA";
}

void TestGridFaults::nothingToDownload()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, how);

    start();
    search(page);
    if (how == QLatin1String("click"))
        clickCheckBox(0);
    else
        QTest::keyClick(&grid(), Qt::Key_A, Qt::AltModifier);
    QVERIFY(grid().results().isChecked(0));
    QCOMPARE(downloadLook(), QString());

    QSignalSpy beeped(&m_h->assembly(), &GadgetAssembly::beeped);
    clickDownload();
    QVERIFY(m_started.isEmpty());
    QVERIFY(!QFile::exists(cacheSite()));
    QCOMPARE(m_h->message(), QStringLiteral("Nothing to download."));
    QVERIFY(m_h->gadget().panels().tickerMember()->isVisible());
    QCOMPARE(beeped.count(), 1);
}

// --- The engine logo ------------------------------------------------------------------------------

void TestGridFaults::engineLogo_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<bool>("opens");
    QTest::newRow("a web address opens") << QByteArray("http://engine.example.com/") << true;
    QTest::newRow("a secure web address opens") << QByteArray("https://engine.example.com/find") << true;
    QTest::newRow("a local file is refused") << QByteArray("file:///etc/passwd") << false;
    QTest::newRow("a script is refused") << QByteArray("javascript:alert(1)") << false;
}

void TestGridFaults::engineLogo()
{
    QFETCH(QByteArray, link);
    QFETCH(bool, opens);

    start();
    search(resultsPage({ { "Red apples", kRed } }, true, "Example Engine", link));
    auto *logo = m_h->child<ImageButton>(QStringLiteral("enginLink"));
    QVERIFY(logo);
    QVERIFY(logo->isVisible());
    QVERIFY(!logo->picture().isNull());
    QVERIFY(logo->width() > 0 && logo->height() > 0);

    hover(logo, QPoint(logo->width() / 2, logo->height() / 2));
    QTRY_COMPARE(
        m_h->tipText(), QStringLiteral("Click here to open the search engine on the world wide web"));

    QTest::mouseClick(logo, Qt::LeftButton);
    if (opens) {
        QCOMPARE(m_opened, QList<QUrl> { QUrl(QString::fromLatin1(link)) });
    } else {
        QVERIFY(m_opened.isEmpty());
    }
}

// --- Page text is text ----------------------------------------------------------------------------

void TestGridFaults::pageTextShownAsText_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("engineLabel");
    QTest::newRow("a link with a picture tag")
        << QByteArray("http://a.example.com/<img src=http://127.0.0.1:1/x.gif>")
        << QByteArray("Example Engine");
    QTest::newRow("a link with bold markup, an engine name with an entity")
        << QByteArray("http://a.example.com/<b>bold</b>") << QByteArray("Fish &lt;b&gt; Chips");
}

void TestGridFaults::pageTextShownAsText()
{
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, engineLabel);

    start();
    search(resultsPage({ { "Red apples", link } }, false, engineLabel));
    QCOMPARE(grid().results().link(0), QString::fromLatin1(link));

    // Pointing at the result puts its link on the tip line.
    hoverRow(0, 100);
    QLabel *tip = m_h->gadget().tips().tipText();
    QTRY_COMPARE(tip->text(), QString::fromLatin1(link));
    QVERIFY(showsLiterally(tip));

    auto *header = m_h->child<QLabel>(QStringLiteral("headerLabel"));
    QCOMPARE(header->text(), QString::fromLatin1(engineLabel));
    QVERIFY(showsLiterally(header));
}

// --- A very long result text ----------------------------------------------------------------------

void TestGridFaults::longTextIsCut()
{
    start();
    const QByteArray title(5 * 1024 * 1024, 'x');
    search(resultsPage({ { title, kRed }, { "Apple pie", kPie } }, false));

    // The grid shows the start of the text; the page on disk keeps all of it.
    const QString shown = grid().results().text(0);
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.size() <= ResultsGrid::kMaxShownLineLength + 1, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.endsWith(QChar(0x2026))); // an ellipsis says the text goes on
    QVERIFY(shown.size() > 1000);
    QVERIFY(title.startsWith(shown.chopped(1).toLatin1()));
    QCOMPARE(grid().results().text(1), QStringLiteral("Apple pie"));
    QVERIFY(readAll(m_h->resultsFile(QStringLiteral("results.htm"))).contains(title));

    // The window paints the row and goes on taking events.
    QVERIFY(!grid().grab().isNull());
    bool ticked = false;
    QObject tick;
    QTimer::singleShot(0, &tick, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);
    clickCheckBox(0);
    QVERIFY(grid().results().isChecked(0));
}

void TestGridFaults::longLinkIsCutOnTheTipLine()
{
    start();
    const QByteArray link = "http://a.example.com/" + QByteArray(5 * 1024 * 1024, 'y');
    search(resultsPage({ { "Red apples", link } }, false));
    // The grid keeps the whole link: it is what a click opens and Download hands on.
    QCOMPARE(grid().results().link(0).size(), link.size());

    hoverRow(0, 100);
    QTRY_VERIFY(m_h->tipText().startsWith(QLatin1String("http://a.example.com/yyy")));
    const QString tip = m_h->tipText();
    QVERIFY2(tip.size() <= ResultsGrid::kMaxShownLineLength + 1, qPrintable(QString::number(tip.size())));
    QVERIFY(tip.endsWith(QChar(0x2026)));
}

namespace {

// The desktop's opener for one test: a stand-in xdg-open first on the PATH that writes down its
// process and what it was given, and exits with exitCode (3: no program for it).
class StandInOpener
{
public:
    explicit StandInOpener(int exitCode)
        : m_path(qgetenv("PATH"))
    {
        const QString script = m_bin.filePath(QStringLiteral("xdg-open"));
        writeAll(script,
            "#!/bin/sh\nprintf '%s\\n%s\\n' \"$$\" \"$1\" > \""
                + m_bin.filePath(QStringLiteral("asked")).toLocal8Bit() + ".part\"\nmv \""
                + m_bin.filePath(QStringLiteral("asked")).toLocal8Bit() + ".part\" \""
                + m_bin.filePath(QStringLiteral("asked")).toLocal8Bit() + "\"\nexit "
                + QByteArray::number(exitCode) + "\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_bin.path().toLocal8Bit() + ':' + m_path);
    }
    ~StandInOpener() { qputenv("PATH", m_path); }

    // What it was asked to open, once it has been asked; its process id comes first.
    QStringList asked() const
    {
        QFile f(m_bin.filePath(QStringLiteral("asked")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Its process has ended and the gadget has taken its exit code.
    bool finished() const
    {
        const QStringList lines = asked();
        return !lines.isEmpty() && !QFileInfo::exists(QStringLiteral("/proc/") + lines.first());
    }

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
};

} // namespace

void TestGridFaults::noProgramToOpenIsSaid_data()
{
    QTest::addColumn<bool>("help");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("help, no browser") << true << 3;
    QTest::newRow("help opened") << true << 0;
    QTest::newRow("a result, no browser") << false << 3;
    QTest::newRow("a result opened") << false << 0;
}

// When the desktop has no program for a page the tip line says so, and a result that did not
// open is not marked as opened. An open that started is silent.
void TestGridFaults::noProgramToOpenIsSaid()
{
    QFETCH(bool, help);
    QFETCH(int, exitCode);
    const QString sentence = QStringLiteral("No program is set up to open web pages.");
    StandInOpener opener(exitCode);
    m_h->start(); // the desktop's own opener, found on the PATH
    QString expected;
    if (help) {
        QTest::mouseClick(m_h->child(QStringLiteral("btnHelp")), Qt::LeftButton, {}, QPoint(5, 5));
        expected = m_h->gadget().helpPagePath();
    } else {
        search(standardPage());
        QTest::mouseClick(
            grid().viewport(), Qt::LeftButton, {}, QPoint(100, grid().rowViewportPosition(1) + 20));
        QCOMPARE(grid().currentRow(), 1);
        QTest::keyClick(&grid(), Qt::Key_L, Qt::AltModifier);
        expected = QString::fromLatin1(kRed);
    }

    QTRY_VERIFY_WITH_TIMEOUT(opener.finished(), 10000);
    QCOMPARE(opener.asked().value(1), expected);
    QTRY_VERIFY(!m_h->gadget().tips().changingOver());
    QCOMPARE(m_h->tipsShown.contains(sentence), exitCode != 0);
    if (!help) {
        QCOMPARE(grid().results().isOpened(1), exitCode == 0);
        QCOMPARE(m_h->message() == sentence, exitCode != 0);
    }
}

// The columns of a result's text cell that hold some of its letters, their faintest edges too (or
// the bar): green and yellow letters alike are greener than the dark green of the current row.
static QList<bool> inkColumns(const QImage &cell)
{
    QList<bool> ink(cell.width(), false);
    for (int x = 0; x < cell.width(); ++x) {
        for (int y = 0; y < cell.height(); ++y)
            ink[x] = ink[x] || cell.pixelColor(x, y).green() > 90;
    }
    return ink;
}

// The yellow bar of an opened result lies left of its letters with dark columns between, so that
// it reads as a mark beside the text and never as a stroke of its first letter.
void TestGridFaults::openedBarLeavesTheLettersWhole()
{
    start();
    search(standardPage());
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, QPoint(100, grid().rowViewportPosition(1) + 20));
    const QRect cell = grid().visualRect(grid().model()->index(1, ResultsGrid::TextColumn));
    const QList<bool> letters = inkColumns(grid().viewport()->grab(cell).toImage());

    QTest::keyClick(&grid(), Qt::Key_L, Qt::AltModifier);
    QCOMPARE(m_opened.size(), 1);
    const QImage opened = grid().viewport()->grab(cell).toImage();
    int bar = 0;
    for (bool whole = true; whole && bar < opened.width(); bar += whole ? 1 : 0) {
        for (int y = 0; y < opened.height(); ++y)
            whole = whole && opened.pixelColor(bar, y).red() > 200;
    }
    QVERIFY(bar > 0);
    const int firstLetter = int(letters.indexOf(true));
    QVERIFY(firstLetter >= 0);
    QVERIFY2(firstLetter >= bar + 2,
        qPrintable(QStringLiteral("bar ends at %1, letters start at %2").arg(bar).arg(firstLetter)));
    QCOMPARE(inkColumns(opened).mid(bar + 1), letters.mid(bar + 1)); // the letters stay where they were
}

QTEST_MAIN(TestGridFaults)
#include "tst_app_gridfaults.moc"
