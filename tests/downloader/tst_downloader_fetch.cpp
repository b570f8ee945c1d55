// The downloader with the real wget against loopback servers of the test: offline copies whose
// pages point at the local files, failures in words, Cancel, the limit of fetches at once, the
// gadget's proxy setting, refused entries, bad lists, and a second hand-off to the running copy.
#include "downloader/downloaderprogram.h"
#include "downloader/downloaderwindow.h"
#include "downloader/downloaditemsmodel.h"
#include "downloader/downloadqueue.h"
#include "downloadertestenv.h"
#include "platform/singleinstance.h"
#include "search/peerprocess.h"
#include "settings/moxabelregistry.h"
#include "support/diskfaults.h"
#include "webpeer.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <memory>
#include <sys/stat.h>

using namespace downloader;

namespace {

// Sixty seconds in milliseconds, given to every QTRY_..._WITH_TIMEOUT wait below. These waits
// return as soon as their condition holds, so a passing run never waits this long.
constexpr int kLong = 60000; // a fetch that ends on a timeout of wget's would take longer

// What the window says when the desktop cannot show a folder or a page.
const QString kNoProgram = QStringLiteral("No program is set up to open web pages.");

// Made at compile time by joining the TRAWLIX_BINARY_DIR macro and a literal. It is used only
// where the downloader must run as a process of its own: the second hand-off, the umask check and
// the command-line checks.
const QString kProgram = QStringLiteral(TRAWLIX_BINARY_DIR "/downloader/trawlix-downloader");

// Builds the same bytes on every call, so a saved copy can be compared byte for byte with a fresh
// call. After the fixed prefix come 3000 bytes of (i * 7 + 3) % 256: i = 0 gives 3, i = 1 gives
// 10, i = 37 gives 262 % 256 = 6.
QByteArray picture()
{
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += char((i * 7 + 3) % 256);
    // The literal is turned into a QByteArray up to its first NUL. It holds none, so all of its
    // bytes come before the generated part, and the generated part may itself contain zero bytes.
    return "\x89PNG\r\n\x1a\n" + bytes;
}

// Bytes that differ along the way, so that a copy joined from two tries would show.
QByteArray pattern(qint64 size, char salt)
{
    // Qt::Uninitialized skips the fill, since the loop below writes every byte. With salt 1, i = 0
    // gives (0 + 31 + 0) % 256 = 31 and i = 7 gives (1 + 31 + 7) = 39. The i / 7 and i % 251 terms
    // keep nearby offsets from repeating. A different salt moves every byte, so two editions of
    // one file never match.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i / 7 + salt * 31 + i % 251) % 256);
    return bytes;
}

// Finds the list by its object name "items". Every row helper below reads through this view's
// model, so the tests check what the user sees, not the queue's own records.
QTableView *table(DownloaderProgram &p)
{
    return p.window().findChild<QTableView *>(QStringLiteral("items"));
}

// Counts the model's rows. Refused entries are rows too.
int rows(DownloaderProgram &p)
{
    return table(p)->model()->rowCount();
}

QModelIndex cell(DownloaderProgram &p, int row, int column)
{
    return table(p)->model()->index(row, column);
}

// The address text exactly as the row shows it.
QString address(DownloaderProgram &p, int row)
{
    return cell(p, row, DownloadItemsModel::AddressColumn).data().toString();
}

// The row's state in words, such as "done", "cancelled", "downloading …" or "failed: …".
QString state(DownloaderProgram &p, int row)
{
    return cell(p, row, DownloadItemsModel::StateColumn).data().toString();
}

// Whether the row shows its Cancel button.
bool rowCancel(DownloaderProgram &p, int row)
{
    // Asks a custom role of the Cancel column rather than its display text. The tests expect it
    // true only while the item is fetching and false once the row has ended in any way.
    return cell(p, row, DownloadItemsModel::CancelColumn).data(DownloadItemsModel::CancelRole).toBool();
}

// Clicks the centre of the row's Cancel cell, in viewport coordinates, as a user would. This needs
// the row to be on screen.
void clickCancel(DownloaderProgram &p, int row)
{
    QTableView *view = table(p);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        view->visualRect(cell(p, row, DownloadItemsModel::CancelColumn)).center());
}

QString summary(DownloaderProgram &p)
{
    // The line under the list, such as "3 pages saved, 2 failed".
    return p.window().findChild<QLabel *>(QStringLiteral("summary"))->text();
}

QString message(DownloaderProgram &p)
{
    const QLabel *label = p.window().findChild<QLabel *>(QStringLiteral("message"));
    // A hidden label yields an empty string, whatever text it still holds. Tests can then compare
    // with QString() to mean "no message shown".
    return label->isVisible() ? label->text() : QString();
}

QProgressBar *overall(DownloaderProgram &p)
{
    // The progress bar for the whole run, found by its object name.
    return p.window().findChild<QProgressBar *>(QStringLiteral("overall"));
}

// Where a row of the list is on the screen, in the list's viewport.
QPoint rowPoint(DownloaderProgram &p, int row)
{
    // The centre of the row's address cell. Mouse and context-menu events sent to the viewport
    // need this point.
    return table(p)->visualRect(cell(p, row, DownloadItemsModel::AddressColumn)).center();
}

// The links of a saved page by the id of their element: <a id="…" href="…">.
QHash<QString, QString> linksById(const QString &file)
{
    // Matches only the attribute order id, then href, split by one space. The href may be empty.
    // The expression is compiled once and shared by every call. For example, <a id="back"
    // href="index.html"> yields back → index.html.
    static const QRegularExpression link(QStringLiteral("id=\"([^\"]+)\" href=\"([^\"]*)\""));
    QHash<QString, QString> links;
    for (auto it = link.globalMatch(QString::fromUtf8(readAll(file))); it.hasNext();) {
        const auto m = it.next();
        // With repeated ids, insert keeps the last match.
        links.insert(m.captured(1), m.captured(2));
    }
    return links;
}

void click(DownloaderProgram &p, const char *button)
{
    // The button is found by object name and must both exist and be enabled. A click on a disabled
    // button would do nothing, and the test would then fail later for a less plain reason.
    auto *b = p.window().findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    QVERIFY2(b->isEnabled(), button);
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

// QTest runs each private slot as one test. It runs init() before each slot and cleanup() after
// it, so every test gets a fresh environment and a fresh web server.
class TestDownloaderFetch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offlineCopyPointsAtLocalFiles();
    void failuresAreReportedInWords();
    void cancelMidwayLeavesNothing();
    void brokenOffItemResumesOnRetry();
    void secondRunReplaces();
    void linksBetweenSavedPagesStayOffline();
    void linkThatCannotBeWrittenFailsTheItem();
    void startTwoFetchesAtMostTwo();
    void proxySetting_data();
    void proxySetting();
    void refusedEntriesAreListedNotFetched();
    void badList_data();
    void badList();
    void overallBarTellsHowTheRunEnded_data();
    void overallBarTellsHowTheRunEnded();
    void openFolder_data();
    void openFolder();
    void doneRowOpensItsSavedCopy_data();
    void doneRowOpensItsSavedCopy();
    void secondStartAddsToTheRunningWindow();
    void programSavesTheHandedOverPage();
    void wrongCommandLine_data();
    void wrongCommandLine();

private:
    // The parallel limit becomes the downloader's options. The hand-off then reads the list that
    // is current at that moment, so tests write the list before calling this.
    std::unique_ptr<DownloaderProgram> start(int parallel = 4);
    // A stand-in for the desktop's xdg-open that writes each address it is given to opened()
    // and exits with exitCode; with installed false, there is no xdg-open at all.
    void desktop(bool installed, int exitCode = 0);
    // The lines that the xdg-open script from desktop() has appended, one address per call.
    QStringList opened() const;
    // The folder where one server's files are saved: the Trawlix root, then the server's site
    // name.
    QString site() const { return m_env->trawlix() + QLatin1Char('/') + m_web->site(); }

    // Made anew in init() and destroyed in cleanup(), so no files or lists carry over between
    // tests.
    std::unique_ptr<DownloaderTestEnv> m_env;
    // The loopback web server. Each test declares its routes on it, and its request log is read
    // afterwards.
    std::unique_ptr<WebPeer> m_web;
    // PATH as it was before the test. desktop() replaces PATH, and cleanup() puts this value back.
    QByteArray m_path;
};

void TestDownloaderFetch::initTestCase()
{
    // Every test runs the real wget, so without it the whole test case is skipped at once.
    if (QStandardPaths::findExecutable(QStringLiteral("wget")).isEmpty())
        QSKIP("wget is not installed (Debian package wget)");
}

void TestDownloaderFetch::init()
{
    // Saved before anything in the test can change PATH.
    m_path = qgetenv("PATH");
    m_env = std::make_unique<DownloaderTestEnv>();
    m_web = std::make_unique<WebPeer>();
    // Every address a test hands over points at this server, so nothing can run if it cannot
    // listen.
    QVERIFY(m_web->listen());
}

void TestDownloaderFetch::cleanup()
{
    // PATH comes back first, since desktop() may have cut it down to the test's own folder.
    qputenv("PATH", m_path);
    m_web.reset();
    m_env.reset();
    // proxySetting sets some of these. Unsetting them keeps later tests going straight to the
    // server.
    for (const char *name : { "http_proxy", "HTTP_PROXY", "https_proxy", "no_proxy" })
        qunsetenv(name);
}

void TestDownloaderFetch::desktop(bool installed, int exitCode)
{
    // The script lives in the test environment's own bin folder, so it goes away with the
    // environment.
    const QString bin = m_env->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (installed) {
        const QString script = bin + QStringLiteral("/xdg-open");
        // The script appends its first argument to opened.txt and exits with exitCode. Only code 3
        // also prints the complaint xdg-open gives when it finds no program. With code 4, for
        // example, the script ends in "exit 4".
        writeAll(script,
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(m_env->filePath("opened.txt")) + "'\n"
                + (exitCode == 3 ? "echo \"xdg-open: no method available for opening '$1'\" >&2\n" : "")
                + "exit " + QByteArray::number(exitCode) + "\n");
        // The script must be executable for the owner, or PATH lookup would pass over it.
        QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner));
        // The bin folder comes first on PATH, so this script is found before any xdg-open the
        // machine has.
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
    } else {
        // Only the test's own empty folder: wherever the machine keeps an xdg-open, it is not found.
        qputenv("PATH", QFile::encodeName(bin));
    }
}

QStringList TestDownloaderFetch::opened() const
{
    // SkipEmptyParts drops the empty piece after the last newline. Two calls therefore give two
    // entries.
    return QString::fromLocal8Bit(readAll(m_env->filePath(QStringLiteral("opened.txt"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::unique_ptr<DownloaderProgram> TestDownloaderFetch::start(int parallel)
{
    // fromSystem takes the parallel limit. handOff() then loads the list currently written by the
    // test.
    auto program = std::make_unique<DownloaderProgram>(DownloaderProgram::Options::fromSystem(parallel));
    program->handOff();
    return program;
}

void TestDownloaderFetch::offlineCopyPointsAtLocalFiles()
{
    // The stylesheet link is relative, the script and image are rooted at the server's top, and
    // the anchor points at a page that is never handed over.
    const QByteArray page = "<html><head><link rel=\"stylesheet\" href=\"style.css\">"
                            "<script src=\"/js/app.js\"></script></head>"
                            "<body><h1>Today</h1><img src=\"/img/pic.png\"><a href=\"second\">Second page</a>"
                            "</body></html>";
    m_web->route("/news/today", WebPeer::page(page));
    m_web->route("/news/style.css", WebPeer::page("h1 { color: green; }", "text/css"));
    m_web->route("/js/app.js", WebPeer::page("document.title = 'offline';", "application/javascript"));
    m_web->route("/img/pic.png", WebPeer::page(picture(), "image/png"));
    m_web->route("/news/second", WebPeer::page("<html><body>Second</body></html>"));
    // Writes the list with one address, as the gadget would, before the program starts.
    m_env->handOff({ m_web->url("/news/today") });

    auto program = start();
    // The row is there straight after start(), before any fetch has ended.
    QCOMPARE(rows(*program), 1);
    QCOMPARE(address(*program, 0), QString::fromLatin1(m_web->url("/news/today")));
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(state(*program, 0), QStringLiteral("done"));
    QCOMPARE(summary(*program), QStringLiteral("1 page saved"));

    // One folder for the site; the page got its ".html".
    const QString saved = site() + QStringLiteral("/news/today.html");
    // The queue records where the page was saved, and this must agree with the file on disk.
    QCOMPARE(program->queue().items().at(0).savedPage, saved);
    const QByteArray html = readAll(saved);
    QVERIFY(html.contains("<h1>Today</h1>"));
    QVERIFY2(html.contains("href=\"style.css\""), html.constData());
    // A rooted /js/app.js seen from /news/today.html becomes ../js/app.js, relative to the saved
    // page's folder.
    QVERIFY2(html.contains("src=\"../js/app.js\""), html.constData());
    QVERIFY2(html.contains("src=\"../img/pic.png\""), html.constData());
    QCOMPARE(readAll(site() + QStringLiteral("/news/style.css")), QByteArray("h1 { color: green; }"));
    QCOMPARE(readAll(site() + QStringLiteral("/img/pic.png")), picture());
    QCOMPARE(readAll(site() + QStringLiteral("/js/app.js")), QByteArray("document.title = 'offline';"));

    // Every local reference of the page opens offline; the linked page stays on the web.
    static const QRegularExpression ref(QStringLiteral("(?:src|href)=\"([^\"]+)\""));
    // Every src or href that does not start with "http:" is resolved against the saved page's
    // folder and must exist. For example, ../img/pic.png from site/news is site/img/pic.png.
    for (auto it = ref.globalMatch(QString::fromUtf8(html)); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (target.startsWith(QLatin1String("http:")))
            continue;
        QVERIFY2(QFileInfo::exists(QFileInfo(saved).dir().filePath(target)), qPrintable(target));
    }
    // The link to the page that was not handed over keeps its full address on the server.
    QVERIFY(html.contains(QByteArray("href=\"" + m_web->url("/news/second") + "\"")));
    // Links are not followed: the second page is never requested.
    QVERIFY(m_web->requestsFor("/news/second").isEmpty());

    // Nothing else, not even a work folder, is left.
    const QString prefix = QStringLiteral("Trawlix/") + m_web->site();
    // Exactly these four files, compared as a list, so any leftover work or partial file would
    // show as an extra entry.
    QCOMPARE(m_env->downloadedFiles(),
        QStringList({ prefix + "/img/pic.png", prefix + "/js/app.js", prefix + "/news/style.css",
            prefix + "/news/today.html" }));
}

void TestDownloaderFetch::failuresAreReportedInWords()
{
    // Only three of the five addresses have routes. /missing has none, which gives the 404.
    for (const QByteArray path : { "/a", "/b", "/c" })
        m_web->route(path, WebPeer::page("<html><body>page " + path + "</body></html>"));
    // A port with nothing listening gives the refused connection.
    const quint16 closed = peers::freePort();
    const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(closed) + "/page";
    m_env->handOff({ m_web->url("/a"), m_web->url("/missing"), refused, m_web->url("/b"), m_web->url("/c") });

    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(state(*program, 0), QStringLiteral("done"));
    QCOMPARE(state(*program, 1), QStringLiteral("failed: the server answered 404 Not Found"));
    QCOMPARE(state(*program, 2), QStringLiteral("failed: the server refused the connection"));
    QCOMPARE(state(*program, 3), QStringLiteral("done"));
    QCOMPARE(state(*program, 4), QStringLiteral("done"));
    // The three done rows and two failed rows are counted in the one summary line.
    QCOMPARE(summary(*program), QStringLiteral("3 pages saved, 2 failed"));
    // Retry is offered because the run has failed rows.
    QVERIFY(program->window().findChild<QPushButton *>(QStringLiteral("retryFailed"))->isEnabled());
    // A finished row has nothing left to cancel.
    for (int row = 0; row < 5; ++row)
        QVERIFY2(!rowCancel(*program, row), qPrintable(state(*program, row)));
    // ... and its Cancel cell shows nothing: once, the text of the cell painted before it.
    QTableView *view = table(*program);
    // The cell is grabbed 2 pixels inside each edge, which leaves the grid lines and the frame
    // out.
    const QImage cancelCell = view->viewport()
                                  ->grab(view->visualRect(cell(*program, 0, DownloadItemsModel::CancelColumn))
                                             .adjusted(2, 2, -2, -2))
                                  .toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < cancelCell.height(); ++y)
        for (int x = 0; x < cancelCell.width(); ++x)
            colours.insert(cancelCell.pixel(x, y));
    // A single colour means nothing at all is drawn in the cell.
    QCOMPARE(colours.size(), 1);

    const QString prefix = QStringLiteral("Trawlix/") + m_web->site();
    QCOMPARE(m_env->downloadedFiles(),
        QStringList({ prefix + "/a.html", prefix + "/b.html", prefix + "/c.html" }));
}

void TestDownloaderFetch::cancelMidwayLeavesNothing()
{
    // A 2 MiB body in Hold mode: the server sends the first 200 KiB and then holds, so the fetch
    // stays in mid-transfer until it is cancelled.
    WebPeer::Route big = WebPeer::page(pattern(2 * 1024 * 1024, 1), "application/octet-stream");
    big.mode = WebPeer::Route::Mode::Hold;
    big.firstPart = 200 * 1024;
    m_web->route("/big.bin", big);
    m_env->handOff({ m_web->url("/big.bin") });

    auto program = start();
    // Waiting for received bytes, rather than for a state text, ensures the part on disk exists
    // before Cancel is clicked.
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().items().at(0).bytes > 0, kLong);
    QVERIFY2(state(*program, 0).startsWith(QLatin1String("downloading ")), qPrintable(state(*program, 0)));
    // The progress text gives the amount received in KB.
    QVERIFY(state(*program, 0).contains(QLatin1String("KB")));
    // Something is on disk now, in the item's work folder.
    QVERIFY(!m_env->downloadedFiles().isEmpty());

    QVERIFY(rowCancel(*program, 0));
    clickCancel(*program, 0);
    QTRY_COMPARE_WITH_TIMEOUT(state(*program, 0), QStringLiteral("cancelled"), kLong);
    QVERIFY(!rowCancel(*program, 0));
    QCOMPARE(summary(*program), QStringLiteral("0 pages saved, 1 cancelled"));
    // After the cancel, even the partial data in the work folder is gone.
    QCOMPARE(m_env->downloadedFiles(), QStringList());
}

void TestDownloaderFetch::brokenOffItemResumesOnRetry()
{
    // 300 KiB, of which BreakOff sends 100 KiB (102400 bytes) and then drops the connection.
    const QByteArray body = pattern(300 * 1024, 2);
    WebPeer::Route broken = WebPeer::page(body, "application/octet-stream");
    broken.mode = WebPeer::Route::Mode::BreakOff;
    broken.firstPart = 100 * 1024;
    m_web->route("/file.bin", broken);
    m_env->handOff({ m_web->url("/file.bin") });

    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(
        state(*program, 0), QStringLiteral("failed: the connection broke off before the page was complete"));
    // The part that came is kept out of sight, never under the file's own name.
    const QString final = site() + QStringLiteral("/file.bin");
    // The final name must not exist after a broken fetch.
    QVERIFY(!QFileInfo::exists(final));
    // Whatever is left lies under Trawlix/.incomplete/.
    for (const QString &file : m_env->downloadedFiles())
        QVERIFY2(file.startsWith(QLatin1String("Trawlix/.incomplete/")), qPrintable(file));

    // The same body, now with byte ranges honoured, takes the place of the breaking route for the
    // retry.
    WebPeer::Route whole = WebPeer::page(body, "application/octet-stream");
    whole.ranges = true;
    m_web->route("/file.bin", whole);
    QVERIFY(!rowCancel(*program, 0));
    // The Cancel check right after the click is not a QTRY, so the retry must make the row
    // cancellable at once, inside the click.
    click(*program, "retryFailed");
    // Fetched again, the row can be cancelled again.
    QVERIFY(rowCancel(*program, 0));
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(state(*program, 0), QStringLiteral("done"));
    // Resumed where the last try ended, and whole.
    QCOMPARE(m_web->requests.last().headers.value("range"), QByteArray("bytes=102400-"));
    // Since pattern() changes along the file, a wrong join at the resume point would not match the
    // whole body.
    QCOMPARE(readAll(final), body);
    // Only the final file is left. The .incomplete part has gone.
    QCOMPARE(
        m_env->downloadedFiles(), QStringList({ QStringLiteral("Trawlix/") + m_web->site() + "/file.bin" }));
}

void TestDownloaderFetch::secondRunReplaces()
{
    // First edition, with a 5000-byte image of salt 3.
    m_web->route("/page", WebPeer::page("<html><body>First edition<img src=\"p.png\"></body></html>"));
    m_web->route("/p.png", WebPeer::page(pattern(5000, 3), "image/png"));
    m_env->handOff({ m_web->url("/page") });
    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QVERIFY(readAll(site() + "/page.html").contains("First edition"));

    m_web->route("/page", WebPeer::page("<html><body>Second edition<img src=\"p.png\"></body></html>"));
    // The second image is smaller (4000 bytes) and of another salt. If the old file were only
    // written over, its last 1000 bytes would remain and the comparison below would fail.
    m_web->route("/p.png", WebPeer::page(pattern(4000, 4), "image/png"));
    // No new list is written. The hand-off reads the same list again, so the same address becomes
    // a second row.
    program->handOff();
    QCOMPARE(rows(*program), 2);
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(state(*program, 1), QStringLiteral("done"));
    const QByteArray html = readAll(site() + "/page.html");
    QVERIFY(html.contains("Second edition"));
    QVERIFY(!html.contains("First edition"));
    QCOMPARE(readAll(site() + "/p.png"), pattern(4000, 4));
    const QString prefix = QStringLiteral("Trawlix/") + m_web->site();
    // Replacing leaves no second copy and no renamed old file beside the new one.
    QCOMPARE(m_env->downloadedFiles(), QStringList({ prefix + "/p.png", prefix + "/page.html" }));
}

void TestDownloaderFetch::linksBetweenSavedPagesStayOffline()
{
    // The title and paragraph hold non-ASCII UTF-8 text. It is checked later to be byte for byte
    // unchanged by the link rewriting.
    const QByteArray index = "<html><head><meta charset=\"utf-8\"><title>Caf\xc3\xa9</title></head><body>\n"
                             "<p>Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65</p>\n"
                             "<a id=\"plain\" href=\"page2.html\">Page 2</a>\n"
                             "<a id=\"rooted\" href=\"/page2.html#part\">Its second part</a>\n"
                             "<a id=\"absolute\" href=\""
        + m_web->url("/page2.html")
        + "\">Again</a>\n"
          "<a id=\"unsaved\" href=\"other.html\">Not handed over</a>\n"
          "<a id=\"guide\" href=\"docs/guide\">Saved later</a>\n"
          "</body></html>\n";
    m_web->route("/index.html", WebPeer::page(index));
    m_web->route("/page2.html",
        WebPeer::page("<html><body><a id=\"back\" href=\"index.html\">Back</a>"
                      "<a id=\"top\" href=\"#top\">Top</a></body></html>"));
    m_web->route("/other.html", WebPeer::page("<html><body>Other</body></html>"));
    m_web->route("/docs/guide",
        WebPeer::page("<html><body><a id=\"home\" href=\"../index.html\">Home</a></body></html>"));
    // The server's root address, ending in a slash. Links to pages that are not saved point here.
    const QString online = QString::fromLatin1(m_web->url("/"));

    // Two pages of one hand-off link to each other; a page of a later one to both.
    struct Expected {
        const char *file;
        const char *id;
        QString first; // after the first hand-off
        QString second; // after the second
    };
    // Each row gives the saved file, the link's id, and the href expected after each hand-off. For
    // example, "guide" points online until docs/guide is saved, and is then rewritten in the
    // earlier page to docs/guide.html. A null first value means the file does not exist yet.
    const QList<Expected> table {
        { "index.html", "plain", "page2.html", "page2.html" },
        { "index.html", "rooted", "page2.html#part", "page2.html#part" },
        { "index.html", "absolute", "page2.html", "page2.html" },
        { "index.html", "unsaved", online + "other.html", online + "other.html" },
        { "index.html", "guide", online + "docs/guide", "docs/guide.html" },
        { "page2.html", "back", "index.html", "index.html" },
        { "page2.html", "top", "page2.html#top", "page2.html#top" },
        { "docs/guide.html", "home", QString(), "../index.html" },
    };

    // Both pages in one hand-off, so each can link to the other.
    m_env->handOff({ m_web->url("/index.html"), m_web->url("/page2.html") });
    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(summary(*program), QStringLiteral("2 pages saved"));
    for (const Expected &e : table) {
        // Rows whose file exists only after the second hand-off are skipped here.
        if (!e.first.isNull())
            QCOMPARE(linksById(site() + '/' + e.file).value(e.id), e.first);
    }

    // A new list with only the guide, handed to the running program.
    m_env->handOff({ m_web->url("/docs/guide") });
    program->handOff();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(summary(*program), QStringLiteral("3 pages saved"));
    for (const Expected &e : table) {
        const QString page = site() + '/' + e.file;
        const QString link = linksById(page).value(e.id);
        QCOMPARE(link, e.second);
        // For local links, the part before '#' must name a file relative to the page's folder. For
        // example, page2.html#part checks page2.html.
        if (!link.startsWith(QLatin1String("http:")) && !link.startsWith(QLatin1Char('#')))
            QVERIFY2(QFileInfo(QFileInfo(page).dir().filePath(link.section('#', 0, 0))).isFile(),
                qPrintable(link));
    }
    // The text around the links is as the server sent it.
    const QByteArray saved = readAll(site() + "/index.html");
    // The raw bytes are compared, so any re-encoding by the rewriting would show.
    QVERIFY(saved.contains("<title>Caf\xc3\xa9</title>"));
    QVERIFY(saved.contains("<p>Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65</p>"));
    // A link to an unsaved page is rewritten but never fetched.
    QVERIFY(m_web->requestsFor("/other.html").isEmpty());
    const QString prefix = QStringLiteral("Trawlix/") + m_web->site();
    QCOMPARE(m_env->downloadedFiles(),
        QStringList({ prefix + "/docs/guide.html", prefix + "/index.html", prefix + "/page2.html" }));
}

void TestDownloaderFetch::linkThatCannotBeWrittenFailsTheItem()
{
    // The guide links up one level to /page, which is not handed over at first.
    m_web->route(
        "/docs/guide", WebPeer::page("<html><body><a id=\"next\" href=\"../page\">Next</a></body></html>"));
    m_web->route("/page",
        WebPeer::page(
            "<html><body><p>The page</p><a id=\"back\" href=\"docs/guide\">Guide</a></body></html>"));
    m_env->handOff({ m_web->url("/docs/guide") });
    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    const QString guide = site() + QStringLiteral("/docs/guide.html");
    const QByteArray before = readAll(guide);
    // With /page unsaved, the guide's link is the full address on the server.
    QCOMPARE(linksById(guide).value("next"), QString::fromLatin1(m_web->url("/page")));

    {
        // The guide would link to the new page, but its folder cannot be written.
        ReadOnlyFolder docs(site() + QStringLiteral("/docs"));
        // When ReadOnlyFolder cannot take the write permission away, the failure cannot be brought
        // about, so the test is skipped.
        if (docs.writable())
            QSKIP("cannot make a folder read-only here");
        // Saving /page requires rewriting the guide inside the read-only docs folder.
        m_env->handOff({ m_web->url("/page") });
        program->handOff();
        QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
        // The item fails when a saved page cannot be rewritten, and gives the disk message in
        // words.
        QCOMPARE(
            state(*program, 1), QStringLiteral("failed: The disk is full or the folder cannot be written."));
        // The new page is not left in place when its links could not be written.
        QVERIFY(!QFileInfo::exists(site() + QStringLiteral("/page.html")));
        // The guide keeps its bytes from before the failed try.
        QCOMPARE(readAll(guide), before);
        // QDir::Hidden includes dot-files, so any temporary file left in docs would show beside
        // guide.html.
        QCOMPARE(QDir(site() + QStringLiteral("/docs")).entryList(QDir::Files | QDir::Hidden),
            QStringList({ QStringLiteral("guide.html") }));
    }

    // The retry runs after the block has closed, outside the lifetime of docs.
    click(*program, "retryFailed");
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(state(*program, 1), QStringLiteral("done"));
    // Once the retry succeeds, the guide's link to /page is rewritten to the saved file.
    QCOMPARE(linksById(guide).value("next"), QStringLiteral("../page.html"));
    // The new page, tried again from what the failed try left, is whole and linked too.
    const QString page = site() + QStringLiteral("/page.html");
    QCOMPARE(linksById(page).value("back"), QStringLiteral("docs/guide.html"));
    QVERIFY(readAll(page).contains("<p>The page</p>"));
    // A count of one shows that the retry did not add the page's text a second time to what the
    // failed try left.
    QCOMPARE(readAll(page).count("<p>The page</p>"), 1);
    const QString prefix = QStringLiteral("Trawlix/") + m_web->site();
    QCOMPARE(m_env->downloadedFiles(), QStringList({ prefix + "/docs/guide.html", prefix + "/page.html" }));
}

void TestDownloaderFetch::startTwoFetchesAtMostTwo()
{
    QList<QByteArray> urls;
    // Five routes in Hold mode, 8 KiB each, sending the first 1 KiB and then holding. Each fetch
    // stays open until the server releases it.
    for (int i = 1; i <= 5; ++i) {
        const QByteArray path = "/slow" + QByteArray::number(i) + ".bin";
        WebPeer::Route slow = WebPeer::page(pattern(8 * 1024, char(i)), "application/octet-stream");
        slow.mode = WebPeer::Route::Mode::Hold;
        slow.firstPart = 1024;
        m_web->route(path, slow);
        urls.append(m_web->url(path));
    }
    m_env->handOff(urls);

    // The limit is two fetches at once.
    auto program = start(2);
    int mostRunning = 0;
    // Records the highest running count seen at any item change. This catches a moment above two,
    // even if it is brief.
    connect(&program->queue(), &DownloadQueue::itemChanged, this,
        [&] { mostRunning = qMax(mostRunning, program->queue().runningCount()); });
    // Each answer is held until two are open (or all that are left), then the oldest ends.
    for (int released = 0; released < 5; ++released) {
        // With released = 0, two answers must be held. With released = 4, only min(2, 1) = 1 is
        // left, so the wait needs one.
        QTRY_VERIFY_WITH_TIMEOUT(m_web->held() >= qMin(2, 5 - released), kLong);
        QVERIFY(m_web->releaseOldest());
    }
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(summary(*program), QStringLiteral("5 pages saved"));
    // The server never held more than two, and the queue never ran more than two. Both must have
    // reached two, so the limit was also used in full.
    QCOMPARE(m_web->maxHeld(), 2);
    QCOMPARE(mostRunning, 2);
}

void TestDownloaderFetch::proxySetting_data()
{
    QTest::addColumn<bool>("useProxy");
    QTest::newRow("setting on: through tinyproxy") << true;
    // The gadget's setting decides, not a proxy the shell happens to name.
    QTest::newRow("setting off: straight, a shell proxy ignored") << false;
}

// The proxy is configured only through MoxabelRegistry. The environment proxy variables are set
// only in the off case, and then they point at a dead port.
void TestDownloaderFetch::proxySetting()
{
    QFETCH(bool, useProxy);
    QTemporaryDir work;
    peers::Peer tinyproxy;
    MoxabelRegistry settings;
    if (useProxy) {
        const QString program = QStandardPaths::findExecutable(
            QStringLiteral("tinyproxy"), { QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin") });
        if (program.isEmpty())
            QSKIP("tinyproxy is not installed (Debian package tinyproxy)");
        const quint16 port = peers::freePort();
        const QString conf = work.filePath(QStringLiteral("tinyproxy.conf"));
        // tinyproxy listens on loopback only, on a port free at this moment, and accepts
        // 127.0.0.1.
        writeAll(conf,
            "Port " + QByteArray::number(port)
                + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Error\n");
        // The peer is started on that port. On failure, the peer's own errors are shown.
        QVERIFY2(tinyproxy.start(program, { QStringLiteral("-d"), QStringLiteral("-c"), conf }, port),
            tinyproxy.errors().constData());
        // ProxyEnable 1 and ProxyServer "host:port" under the Internet key are the setting the
        // downloader must follow.
        settings.SaveLong(QStringLiteral("Internet"), QStringLiteral("ProxyEnable"), 1);
        settings.SaveString(QStringLiteral("Internet"), QStringLiteral("ProxyServer"),
            "127.0.0.1:" + QByteArray::number(port));
    } else {
        // The setting is off, while http_proxy and HTTP_PROXY name a port where nothing listens.
        // If wget used them, the fetch would fail.
        settings.SaveLong(QStringLiteral("Internet"), QStringLiteral("ProxyEnable"), 0);
        const QByteArray dead = "http://127.0.0.1:" + QByteArray::number(peers::freePort()) + '/';
        qputenv("http_proxy", dead);
        qputenv("HTTP_PROXY", dead);
    }
    m_web->route("/page", WebPeer::page("<html><body><img src=\"pic.png\"></body></html>"));
    m_web->route("/pic.png", WebPeer::page(picture(), "image/png"));
    m_env->handOff({ m_web->url("/page") });

    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(state(*program, 0), QStringLiteral("done"));
    QCOMPARE(readAll(site() + "/pic.png"), picture());
    // One request per file: the fetch was not retried by another way.
    QCOMPARE(m_web->requestsFor("/page").size(), 1);
    QCOMPARE(m_web->requestsFor("/pic.png").size(), 1);
    // In the on case, every request must carry tinyproxy's Via header. In the off case, none may
    // carry one.
    for (const WebPeer::Request &r : std::as_const(m_web->requests)) {
        const QByteArray via = r.headers.value("via");
        if (useProxy)
            QVERIFY2(via.contains("tinyproxy"), r.path.constData());
        else
            QVERIFY2(via.isEmpty(), via.constData());
    }
}

void TestDownloaderFetch::refusedEntriesAreListedNotFetched()
{
    m_web->route("/ok", WebPeer::page("<html><body>fine</body></html>"));
    // Writes the cache site list directly, with CRLF line ends, instead of through the env's
    // handOff. This lets the test put in entries that handOff would not make.
    writeAll(m_env->cacheSiteFile(),
        "<cachesite name=\"Search\">\r\n"
        "    <cacheitem href=file:///etc/passwd>\r\n"
        "    <cacheitem href=javascript:alert(1)>\r\n"
        "    <cacheitem href=mailto:someone@example.com>\r\n"
        "    <p>not an item</p>\r\n"
        "    <cacheitem href="
            + m_web->url("/ok")
            + ">\r\n"
              "</cachesite>");

    auto program = start();
    // All five lines become rows, refused ones included, as soon as the program starts.
    QCOMPARE(rows(*program), 5);
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(address(*program, 0), QStringLiteral("file:///etc/passwd"));
    QCOMPARE(
        state(*program, 0), QStringLiteral("refused: only web (http, https) and ftp addresses are fetched"));
    QCOMPARE(address(*program, 1), QStringLiteral("javascript:alert(1)"));
    QCOMPARE(
        state(*program, 1), QStringLiteral("refused: only web (http, https) and ftp addresses are fetched"));
    // The mailto row's address is not checked, only its state.
    QCOMPARE(
        state(*program, 2), QStringLiteral("refused: only web (http, https) and ftp addresses are fetched"));
    // A line that is not a cacheitem is listed with its text as its address.
    QCOMPARE(address(*program, 3), QStringLiteral("<p>not an item</p>"));
    QCOMPARE(state(*program, 3), QStringLiteral("refused: not a page of the list"));
    QCOMPARE(state(*program, 4), QStringLiteral("done"));
    // No refused row and no done row offers Cancel.
    for (int row = 0; row < 5; ++row)
        QVERIFY(!rowCancel(*program, row));
    QCOMPARE(summary(*program), QStringLiteral("1 page saved, 4 refused"));
    QCOMPARE(
        m_env->downloadedFiles(), QStringList({ QStringLiteral("Trawlix/") + m_web->site() + "/ok.html" }));
    // Only the one good page ever reached the server.
    QCOMPARE(m_web->requests.size(), 1);
}

void TestDownloaderFetch::badList_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");

    // "says" is the part of the message expected for each case. "present" false leaves no list
    // file at all.
    QTest::newRow("no file") << false << QByteArray() << QStringLiteral("was not found");
    QTest::newRow("empty file") << true << QByteArray() << QStringLiteral("is empty");
    QTest::newRow("only line ends") << true << QByteArray("\r\n  \r\n") << QStringLiteral("is empty");
    QTest::newRow("a web page, not a list")
        << true << QByteArray("<html><body>hello</body></html>") << QStringLiteral("is damaged");
    QTest::newRow("cut off before the closing tag")
        << true << QByteArray("<cachesite name=\"Search\">\r\n    <cacheitem href=@URL@>\r\n")
        << QStringLiteral("is damaged");
    QByteArray binary;
    // Every byte value once, from 0 to 255.
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    QTest::newRow("binary") << true << binary << QStringLiteral("is damaged");
    QTest::newRow("no items") << true << QByteArray("<cachesite name=\"Search\">\r\n</cachesite>")
                              << QStringLiteral("names no pages");
}

void TestDownloaderFetch::badList()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    m_web->route("/page", WebPeer::page("<html><body>fine</body></html>"));
    // replace() changes the fetched copy. Rows without the placeholder stay as they are.
    if (present)
        writeAll(m_env->cacheSiteFile(), bytes.replace("@URL@", m_web->url("/page")));

    auto program = start();
    // A bad list still opens the window and shows the problem there.
    QVERIFY(program->window().isVisible());
    const QString shown = message(*program);
    QVERIFY2(shown.contains(says), qPrintable(shown));
    // The message names the list file with the platform's separators.
    QVERIFY2(shown.contains(QDir::toNativeSeparators(m_env->cacheSiteFile())), qPrintable(shown));
    QCOMPARE(rows(*program), 0);
    QVERIFY(program->queue().isIdle());
    QCOMPARE(m_env->downloadedFiles(), QStringList());
    QVERIFY(m_web->requests.isEmpty());

    // The window stays usable: the next good list is fetched and the message goes.
    m_env->handOff({ m_web->url("/page") });
    program->handOff();
    // The message is gone as soon as the good list is handed over, before its fetch ends.
    QCOMPARE(message(*program), QString());
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(state(*program, 0), QStringLiteral("done"));
}

void TestDownloaderFetch::overallBarTellsHowTheRunEnded_data()
{
    // Paths starting with "/gone" get no route, so their fetch ends with a 404.
    QTest::addColumn<QByteArrayList>("paths"); // those starting "/gone" answer 404
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("bar"); // the text on the overall bar
    QTest::addColumn<bool>("unsaved"); // drawn in red rather than green

    QTest::newRow("every page failed")
        << QByteArrayList({ "/gone1", "/gone2", "/gone3" }) << QStringLiteral("0 pages saved, 3 failed")
        << QStringLiteral("3 of 3 not saved") << true;
    QTest::newRow("one of three failed")
        << QByteArrayList({ "/one", "/gone", "/two" }) << QStringLiteral("2 pages saved, 1 failed")
        << QStringLiteral("1 of 3 not saved") << true;
    QTest::newRow("all saved") << QByteArrayList({ "/one", "/two" }) << QStringLiteral("2 pages saved")
                               << QStringLiteral("100%") << false;
}

void TestDownloaderFetch::overallBarTellsHowTheRunEnded()
{
    QFETCH(QByteArrayList, paths);
    QFETCH(QString, summary);
    QFETCH(QString, bar);
    QFETCH(bool, unsaved);
    QList<QByteArray> urls;
    for (const QByteArray &path : paths) {
        // Only the paths that should succeed are given a page.
        if (!path.startsWith("/gone"))
            m_web->route(path, WebPeer::page("<html><body>" + path + "</body></html>"));
        urls.append(m_web->url(path));
    }
    m_env->handOff(urls);

    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    // The leading :: reaches the helper summary(), which the fetched QString of the same name
    // hides.
    QCOMPARE(::summary(*program), summary);
    QProgressBar *progress = overall(*program);
    // The bar is full at the end even when pages failed. Only its text and colour tell how the run
    // ended.
    QCOMPARE(progress->value(), 100);
    QCOMPARE(progress->text(), bar);
    // The filled part of the bar, beside its frame, as the user sees it.
    const QImage shot = progress->grab().toImage();
    // Four pixels in, at half height, is inside the filled part next to the frame. With the value
    // at 100, the whole bar is filled.
    const QColor fill = shot.pixelColor(4, shot.height() / 2);
    if (unsaved)
        QVERIFY2(fill.red() > 100 && fill.green() < 60, qPrintable(fill.name()));
    else
        QVERIFY2(fill.green() > 100 && fill.red() < 60, qPrintable(fill.name()));
}

void TestDownloaderFetch::openFolder_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");

    // A null "says" means no message may be shown. Exit codes 3 and 4 and a missing xdg-open all
    // give the same message.
    QTest::newRow("the desktop shows it") << true << 0 << QString();
    QTest::newRow("xdg-open finds no program") << true << 3 << kNoProgram;
    QTest::newRow("the program it found failed") << true << 4 << kNoProgram;
    QTest::newRow("no xdg-open") << false << 0 << kNoProgram;
}

void TestDownloaderFetch::openFolder()
{
    QFETCH(bool, installed);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    // Only a failing address, so nothing is saved, yet the folder can still be opened.
    m_env->handOff({ m_web->url("/missing") });
    auto program = start();
    // desktop() runs after start(), so the PATH it sets matters only for the click.
    desktop(installed, exitCode);
    click(*program, "openFolder");
    // The Trawlix root exists by the time of the click, and it is the address xdg-open is given.
    QVERIFY(QFileInfo(m_env->trawlix()).isDir());
    if (installed)
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList({ m_env->trawlix() }), kLong);
    // The message is compared in every case, so the case that must show nothing is checked too.
    QTRY_COMPARE_WITH_TIMEOUT(message(*program), says, kLong);
    QVERIFY(program->window().isVisible());
}

void TestDownloaderFetch::doneRowOpensItsSavedCopy_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");

    // Three ways to open a done row, and one case where the desktop finds no program.
    QTest::newRow("double-click") << QStringLiteral("double-click") << 0 << QString();
    QTest::newRow("Enter") << QStringLiteral("Enter") << 0 << QString();
    QTest::newRow("row menu") << QStringLiteral("menu") << 0 << QString();
    QTest::newRow("no program for web pages") << QStringLiteral("double-click") << 3 << kNoProgram;
}

void TestDownloaderFetch::doneRowOpensItsSavedCopy()
{
    QFETCH(QString, how);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    m_web->route("/page", WebPeer::page("<html><body>Saved</body></html>"));
    // /gone has no route, so row 1 fails and has no saved copy.
    m_env->handOff({ m_web->url("/page"), m_web->url("/gone") });
    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    desktop(true, exitCode);
    const QString saved = site() + QStringLiteral("/page.html");
    QCOMPARE(program->queue().items().at(0).savedPage, saved);
    QTableView *list = table(*program);
    // The row menu and its Open action are found by object name before any row is tried.
    auto *menu = program->window().findChild<QMenu *>(QStringLiteral("rowMenu"));
    QVERIFY(menu);
    QAction *open = menu->findChild<QAction *>(QStringLiteral("openRow"));
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("Open"));

    // Each way on each row: the failed row has no copy to open.
    for (int row : { 1, 0 }) {
        const QPoint at = rowPoint(*program, row);
        if (how == QLatin1String("double-click")) {
            // As the pointer gives it: press, release, double-click, release.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        } else if (how == QLatin1String("Enter")) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            // The click gave the list focus. Without it, Return would go elsewhere.
            QVERIFY(list->hasFocus());
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            // A mouse-reason context-menu event at the row's point, with its global position, as a
            // right-click gives it.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &event);
            QTRY_VERIFY(menu->isVisible());
            // Open is enabled only for the done row.
            QCOMPARE(open->isEnabled(), row == 0);
            if (row == 0)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
            else
                menu->hide();
            QTRY_VERIFY(!menu->isVisible());
        }
    }
    // Exactly one address, the saved copy, was given to xdg-open.
    QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList({ saved }), kLong);
    QTRY_COMPARE_WITH_TIMEOUT(message(*program), says, kLong);
    // Compared again after the message wait, so a late second open would show.
    QCOMPARE(opened(), QStringList({ saved }));
}

void TestDownloaderFetch::secondStartAddsToTheRunningWindow()
{
    for (const QByteArray path : { "/one", "/two", "/three" })
        m_web->route(path, WebPeer::page("<html><body>" + path + "</body></html>"));
    m_env->handOff({ m_web->url("/one"), m_web->url("/two") });
    // The same instance name the downloader uses. No copy is running yet, so passing to one fails.
    platform::SingleInstance instance(DownloaderProgram::instanceName());
    QVERIFY(!passToRunningCopy(instance));
    auto program = start();
    // From here on, this program receives hand-offs from later starts.
    program->listenForHandOffs(instance);
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(rows(*program), 2);

    // The gadget writes a new list and starts the downloader again.
    m_env->handOff({ m_web->url("/two"), m_web->url("/three") });
    QProcess second;
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QSignalSpy ended(&second, &QProcess::finished);
    // "start,4" is the command line the second copy gets. It must hand the new list over and exit.
    second.start(kProgram, { QStringLiteral("start,4") });
    // Waits up to 30 seconds. If it times out, the second copy's stderr is shown.
    QVERIFY2(ended.wait(30000), second.readAllStandardError().constData());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The two new addresses are added after the existing rows. /two gets a row again even though
    // it was already saved.
    QTRY_COMPARE_WITH_TIMEOUT(rows(*program), 4, kLong);
    QCOMPARE(address(*program, 2), QString::fromLatin1(m_web->url("/two")));
    QCOMPARE(address(*program, 3), QString::fromLatin1(m_web->url("/three")));
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(summary(*program), QStringLiteral("4 pages saved"));
    QVERIFY(readAll(site() + "/three.html").contains("/three"));
}

void TestDownloaderFetch::programSavesTheHandedOverPage()
{
    m_web->route("/solo", WebPeer::page("<html><body>Solo<img src=\"pic.png\"></body></html>"));
    m_web->route("/pic.png", WebPeer::page(picture(), "image/png"));
    m_env->handOff({ m_web->url("/solo") });

    QProcess downloader;
    downloader.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // Started under the usual umask, it still keeps what it saves to its user.
    const mode_t umaskBefore = ::umask(022);
    downloader.start(kProgram, { QStringLiteral("start,4") });
    ::umask(umaskBefore);
    QVERIFY(downloader.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(site() + "/solo.html"), kLong);
    QCOMPARE(readAll(site() + "/pic.png"), picture());
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Under umask 022, new files would be readable by group and others. None of those bits may be
    // set, on the site folder or on either file.
    for (const QString &made : QStringList { site(), site() + "/solo.html", site() + "/pic.png" })
        QVERIFY2(!(QFileInfo(made).permissions() & others), qPrintable(made));
    // The image link was already relative to the saved page, so it stays as sent.
    QVERIFY(readAll(site() + "/solo.html").contains("src=\"pic.png\""));
    // The window stays open when all is done.
    QCOMPARE(downloader.state(), QProcess::Running);
    downloader.kill();
    downloader.waitForFinished(10000);
}

void TestDownloaderFetch::wrongCommandLine_data()
{
    // Each row is a command line that must be rejected: no argument, no count, another word, an
    // extra argument, or an unknown option.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("no count") << QStringList({ QStringLiteral("start") });
    QTest::newRow("another word") << QStringList({ QStringLiteral("stop,4") });
    QTest::newRow("one more argument") << QStringList({ QStringLiteral("start,4"), QStringLiteral("now") });
    QTest::newRow("an unknown option") << QStringList({ QStringLiteral("--fetch-all") });
}

void TestDownloaderFetch::wrongCommandLine()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    // No display at all: the usage must not need one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables, no display can be reached. The usage must therefore be printed
    // before any window is set up.
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(kProgram, arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Exit code 2 and a usage line on stderr, naming the one accepted form start,N.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().startsWith("Usage: trawlix-downloader start,N\n"));
    // A rejected command line fetches nothing.
    QVERIFY(m_env->downloadedFiles().isEmpty());
}

// Creates the application object that the widgets need and runs every private slot in order.
QTEST_MAIN(TestDownloaderFetch)
#include "tst_downloader_fetch.moc"
