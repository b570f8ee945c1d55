// The assembled gadget hands a checked result to the real downloader: Download starts the program
// the installation folder holds under the gadget's name for it, and the page is saved offline.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "downloadertestenv.h"
#include "results/grid/resultsgrid.h"
#include "support/gadgetharness.h"
#include "ui/buttons.h"
#include "ui/flows/savedsearchflows.h"
#include "ui/imagebutton.h"
#include "webpeer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <memory>

// Drives the whole gadget through its harness, from a served results page to a click on Schedule,
// and checks what starting the downloader does.
class TestDownloaderGadget : public QObject
{
    Q_OBJECT
private slots:
    void downloadSavesTheCheckedResult();
    void downloaderThatCannotStart_data();
    void downloaderThatCannotStart();
};

// Ends by sending SIGTERM to the detached downloader, so it does not outlive the test.
void TestDownloaderGadget::downloadSavesTheCheckedResult()
{
    // The saved page is fetched with wget, so without it the test can only skip.
    if (QStandardPaths::findExecutable(QStringLiteral("wget")).isEmpty())
        QSKIP("wget is not installed (Debian package wget)");
    GadgetHarness h;
    // The downloader runs as the same user: a home, a runtime folder and a download folder of the test's.
    const QString downloads = h.env().filePath(QStringLiteral("downloads"));
    qputenv("HOME", QFile::encodeName(h.env().filePath(QStringLiteral("home"))));
    const QString run = h.env().filePath(QStringLiteral("run"));
    // XDG_RUNTIME_DIR must be a folder only its owner may enter, so it is set to owner read, write
    // and search and nothing else.
    QVERIFY(QDir().mkpath(run));
    QVERIFY(
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    // Written in the user-dirs format, which names the download folder as XDG_DOWNLOAD_DIR; the
    // downloader should save under downloads.
    writeAll(h.env().filePath(QStringLiteral("config/user-dirs.dirs")),
        "XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads) + "\"\n");
    QVERIFY(QDir().mkpath(h.env().install() + QStringLiteral("/Delivery/User")));
    // Installed as the gadget names it, without the ".exe" of its name on Windows.
    const QString installed = h.env().install() + QStringLiteral("/RufoDownloader");
    // A link rather than a copy, so the test always runs the freshly built downloader.
    QVERIFY(QFile::link(QStringLiteral(TRAWLIX_BINARY_DIR "/downloader/trawlix-downloader"), installed));

    WebPeer web;
    QVERIFY(web.listen());
    // 2000 bytes of 'p', compared byte for byte once saved.
    QByteArray picture(2000, 'p');
    web.route(
        "/apples", WebPeer::page("<html><body><h1>Red apples</h1><img src=\"apple.png\"></body></html>"));
    web.route("/apple.png", WebPeer::page(picture, "image/png"));

    // The harness starts first; only then is the process starter of the assembled flows replaced.
    h.start();
    QStringList started;
    qint64 pid = 0;
    // The real start, keeping the process id so that the test can end the downloader it caused.
    h.assembly().flows().shell().setProcessStarter([&](const QString &program, const QStringList &args) {
        started << program << args;
        // startDetached fills pid only when it succeeds, so pid stays 0 on failure and the check
        // below catches it.
        return QProcess::startDetached(program, args, QString(), &pid);
    });
    // A results page with one result, whose link points at the local web peer's /apples.
    h.servePage(
        "<HTML><TITLE>Trawlix results</TITLE>\r\n"
        "<SEARCHTYPE>w</SEARCHTYPE><SEARCHTEXT>red+apple</SEARCHTEXT><SEARCHOPERAND>a</SEARCHOPERAND>\r\n"
        "<HR>\r\n<SE>Example Engine</SE>\r\n<A HREF=\"http://engine.example.com/\">\r\n"
        "<H1>Red apples</H1>\r\n<A HREF=\""
        + web.url("/apples") + "\">\r\n<HR>\r\n");
    QVERIFY(h.searchFor(QStringLiteral("word"), QStringLiteral("red apple"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!h.gadget().isBusy(), 10000);

    ResultsGrid &grid = h.assembly().grid();
    QCOMPARE(grid.rowCount(), 1);
    // Clicks 8 pixels from the left and 7 below the top of row 0, inside that row, to check its
    // result.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(8, grid.rowViewportPosition(0) + 7));
    QTest::mouseClick(h.gadget().buttons().button(GadgetButtons::Schedule), Qt::LeftButton);
    // Exactly one start: the installed link with the single argument "start,4".
    QCOMPARE(started, QStringList({ installed, QStringLiteral("start,4") }));
    QVERIFY(pid > 0);

    // The page lands in downloads/Trawlix/<site>, not in the test's working folder.
    const QString site = downloads + QStringLiteral("/Trawlix/") + web.site();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(site + QStringLiteral("/apples.html")), 60000);
    QCOMPARE(readAll(site + QStringLiteral("/apple.png")), picture);
    // The saved page still refers to the picture by its relative name.
    QVERIFY(readAll(site + QStringLiteral("/apples.html")).contains("src=\"apple.png\""));
    ::kill(pid_t(pid), SIGTERM);
}

void TestDownloaderGadget::downloaderThatCannotStart_data()
{
    QTest::addColumn<QByteArray>("installed"); // what the installation folder holds; empty: nothing

    // Nothing is written, so the installation folder has no downloader at all.
    QTest::newRow("missing") << QByteArray();
    // A valid script, but written without execute permission, so it cannot start.
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\nexit 0\n");
}

void TestDownloaderGadget::downloaderThatCannotStart()
{
    QFETCH(QByteArray, installed);

    GadgetHarness h;
    if (!installed.isEmpty())
        writeAll(h.env().install() + QStringLiteral("/RufoDownloader"), installed); // mode 0644
    h.start();
    h.servePage(
        "<HTML><TITLE>Trawlix results</TITLE>\r\n"
        "<SEARCHTYPE>w</SEARCHTYPE><SEARCHTEXT>red+apple</SEARCHTEXT><SEARCHOPERAND>a</SEARCHOPERAND>\r\n"
        "<HR>\r\n<H1>Red apples</H1>\r\n<A HREF=\"http://apples.example/\">\r\n<HR>\r\n");
    // Uses the harness's default timeout, since nothing here waits on the network.
    QVERIFY(h.searchFor(QStringLiteral("word"), QStringLiteral("red apple")));
    QTRY_VERIFY(!h.gadget().isBusy());

    ResultsGrid &grid = h.assembly().grid();
    QCOMPARE(grid.rowCount(), 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(8, grid.rowViewportPosition(0) + 7));
    QTest::mouseClick(h.gadget().buttons().button(GadgetButtons::Schedule), Qt::LeftButton);
    // Both rows end in the same message, whether the program is missing or cannot be executed.
    QCOMPARE(h.message(), SavedSearchFlows::kDownloaderNotStarted);
}

QTEST_MAIN(TestDownloaderGadget)
#include "tst_downloader_gadget.moc"
