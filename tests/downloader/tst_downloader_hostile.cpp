// The downloader with the real wget against what another account or a hostile site can do: links
// planted in the download folder, pages too large or of too many files, a full disk, and the
// downloader killed while wget runs.
#include "downloader/downloaderprogram.h"
#include "downloader/downloadqueue.h"
#include "downloadertestenv.h"
#include "support/diskfaults.h"
#include "webpeer.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

using namespace downloader;

namespace {

constexpr int kLong = 60000;
const QString kProgram = QStringLiteral(TRAWLIX_BINARY_DIR "/downloader/trawlix-downloader");
const QString kCannotWrite = QStringLiteral("failed: The disk is full or the folder cannot be written.");

QByteArray picture(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) % 256);
    return "\x89PNG\r\n\x1a\n" + bytes;
}

// Every file below folder, relative to it.
QStringList filesIn(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The processes whose parent is pid.
QList<int> childrenOf(qint64 pid)
{
    QList<int> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int candidate = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(candidate));
        // pid (name) state ppid …: the name may hold blanks and parentheses.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            found.append(candidate);
    }
    return found;
}

// Still running: neither gone nor a zombie waiting for its parent.
bool running(int pid)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    return stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

// A small file system of its own on folder while it lives (as root only).
class SmallDisk
{
public:
    SmallDisk(const QString &folder, const QByteArray &size)
        : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        const QByteArray options = QByteArray("size=") + size + ",mode=0700";
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

enum class Plant {
    TrawlixIsOwnLink, // Trawlix a link the user made: the copies go where it leads
    TrawlixIsLink, // Trawlix itself a link of another account to a folder elsewhere
    SiteIsLink, // Trawlix/<site> a link
    PictureFolderIsLink, // Trawlix/<site>/img a link, the page's own folder plain
    IncompleteIsLink, // Trawlix/.incomplete a link
    OldWorkFolderIsLink, // the work folder a predictable name once had, a link to a folder with a file
    FileInOldWorkFolderIsLink, // a file of that work folder a link to a file elsewhere
};

} // namespace

class TestDownloaderHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void plantedLinksAreNotFollowed_data();
    void plantedLinksAreNotFollowed();
    void pageCostIsCapped_data();
    void pageCostIsCapped();
    void fullDiskIsNoSuccess_data();
    void fullDiskIsNoSuccess();
    void writeErrorWhileLinkingFailsTheItem();
    void wgetEndsWithTheDownloader();
    void longListIsListedOnce();

private:
    std::unique_ptr<DownloaderProgram> start(const DownloadQueue::Settings &limits = {});
    QString site() const { return m_env->trawlix() + QLatin1Char('/') + m_web->site(); }

    std::unique_ptr<DownloaderTestEnv> m_env;
    std::unique_ptr<WebPeer> m_web;
};

void TestDownloaderHostile::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("wget")).isEmpty())
        QSKIP("wget is not installed (Debian package wget)");
}

void TestDownloaderHostile::init()
{
    m_env = std::make_unique<DownloaderTestEnv>();
    m_web = std::make_unique<WebPeer>();
    QVERIFY(m_web->listen());
}

void TestDownloaderHostile::cleanup()
{
    m_web.reset();
    m_env.reset();
}

std::unique_ptr<DownloaderProgram> TestDownloaderHostile::start(const DownloadQueue::Settings &limits)
{
    DownloaderProgram::Options options = DownloaderProgram::Options::fromSystem(4);
    options.fetch.maxPageBytes = limits.maxPageBytes;
    options.fetch.maxPageFiles = limits.maxPageFiles;
    auto program = std::make_unique<DownloaderProgram>(options);
    program->handOff();
    return program;
}

void TestDownloaderHostile::plantedLinksAreNotFollowed_data()
{
    QTest::addColumn<int>("plant");
    QTest::addColumn<QString>("stateStart"); // of the row
    QTest::addColumn<QString>("linkShown"); // the link the row names; empty when the page is saved
    QTest::newRow("Trawlix a link of the user's own")
        << int(Plant::TrawlixIsOwnLink) << QStringLiteral("done") << QString();
    QTest::newRow("Trawlix a link of another account")
        << int(Plant::TrawlixIsLink) << QStringLiteral("failed: ") << QStringLiteral("Trawlix");
    QTest::newRow("the site's folder a link")
        << int(Plant::SiteIsLink) << QStringLiteral("failed: ") << QStringLiteral("Trawlix/%1");
    QTest::newRow("the pictures' folder a link")
        << int(Plant::PictureFolderIsLink) << QStringLiteral("failed: ") << QStringLiteral("Trawlix/%1/img");
    QTest::newRow(".incomplete a link") << int(Plant::IncompleteIsLink) << QStringLiteral("failed: ")
                                        << QStringLiteral("Trawlix/.incomplete");
    QTest::newRow("a guessed work folder a link")
        << int(Plant::OldWorkFolderIsLink) << QStringLiteral("done") << QString();
    QTest::newRow("a file of a guessed work folder a link")
        << int(Plant::FileInOldWorkFolderIsLink) << QStringLiteral("done") << QString();
}

void TestDownloaderHostile::plantedLinksAreNotFollowed()
{
    QFETCH(int, plant);
    QFETCH(QString, stateStart);
    QFETCH(QString, linkShown);
    const QByteArray page = "<html><body>Today<img src=\"/img/pic.png\"></body></html>";
    m_web->route("/today", WebPeer::page(page));
    m_web->route("/img/pic.png", WebPeer::page(picture(3000), "image/png"));
    m_env->handOff({ m_web->url("/today") });

    // Another account's folder, and a file of it that must stay as it is.
    const QString elsewhere = m_env->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/victim.txt");
    writeAll(victim, "not yours\n");
    QVERIFY(QDir().mkpath(m_env->trawlix()));
    // The name wget's folder had when it was the first 16 hex digits of the address's SHA-1.
    const QString guessed = m_env->trawlix() + QStringLiteral("/.incomplete/")
        + QString::fromLatin1(
            QCryptographicHash::hash(m_web->url("/today"), QCryptographicHash::Sha1).toHex().left(16));
    switch (Plant(plant)) {
    case Plant::TrawlixIsOwnLink:
        QVERIFY(QDir().rmdir(m_env->trawlix()));
        QVERIFY(QFile::link(elsewhere, m_env->trawlix()));
        break;
    case Plant::TrawlixIsLink:
        QVERIFY(QDir().rmdir(m_env->trawlix()));
        QVERIFY(QFile::link(elsewhere, m_env->trawlix()));
        // Only root can give a link away.
        if (::lchown(QFile::encodeName(m_env->trawlix()).constData(), 65534, 65534) != 0)
            QSKIP("cannot make a link of another account here (needs root)");
        break;
    case Plant::SiteIsLink:
        QVERIFY(QFile::link(elsewhere, site()));
        break;
    case Plant::PictureFolderIsLink:
        QVERIFY(QDir().mkpath(site()));
        QVERIFY(QFile::link(elsewhere, site() + QStringLiteral("/img")));
        break;
    case Plant::IncompleteIsLink:
        QVERIFY(QFile::link(elsewhere, m_env->trawlix() + QStringLiteral("/.incomplete")));
        break;
    case Plant::OldWorkFolderIsLink:
        QVERIFY(QDir().mkpath(m_env->trawlix() + QStringLiteral("/.incomplete")));
        QVERIFY(QFile::link(elsewhere, guessed));
        break;
    case Plant::FileInOldWorkFolderIsLink:
        QVERIFY(QDir().mkpath(guessed + QLatin1Char('/') + m_web->site()));
        QVERIFY(
            QFile::link(victim, guessed + QLatin1Char('/') + m_web->site() + QStringLiteral("/today.html")));
        break;
    }
    const QStringList elsewhereBefore = filesIn(elsewhere);

    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    const QString state = program->queue().items().at(0).stateText();
    QVERIFY2(state.startsWith(stateStart), qPrintable(state));
    if (!linkShown.isEmpty()) {
        // The row names the link and says why nothing went through it.
        const QString link = linkShown.arg(m_web->site());
        QVERIFY2(state.contains(link + QStringLiteral(" is a link")), qPrintable(state));
        QVERIFY2(state.endsWith(QLatin1String("nothing is saved through it")), qPrintable(state));
        // Nothing of the page is under its final name.
        QVERIFY(!QFileInfo::exists(site() + QStringLiteral("/today.html")));
    } else {
        QCOMPARE(readAll(site() + QStringLiteral("/today.html")).contains("Today"), true);
        QCOMPARE(readAll(site() + QStringLiteral("/img/pic.png")), picture(3000));
    }
    // Not a byte went elsewhere, nothing came from there, and the file there is as it was.
    if (Plant(plant) != Plant::TrawlixIsOwnLink)
        QCOMPARE(filesIn(elsewhere), elsewhereBefore);
    QCOMPARE(readAll(victim), QByteArray("not yours\n"));
}

void TestDownloaderHostile::pageCostIsCapped_data()
{
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxFiles");
    QTest::addColumn<int>("pageBytes"); // of the page itself
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("pictureBytes"); // each
    QTest::addColumn<QString>("state");
    const QString bytes
        = QStringLiteral("failed: the page and its files come to more than 1 MB; nothing of it is kept");
    QTest::newRow("a page larger than the cap")
        << qint64(1024 * 1024) << kMaxPageFiles << 3 * 1024 * 1024 << 0 << 0 << bytes;
    QTest::newRow("a picture larger than the cap")
        << qint64(1024 * 1024) << kMaxPageFiles << 0 << 1 << 3 * 1024 * 1024 << bytes;
    QTest::newRow("pictures together larger than the cap")
        << qint64(1024 * 1024) << kMaxPageFiles << 0 << 6 << 300 * 1024 << bytes;
    QTest::newRow("more pictures than the usual cap")
        << kMaxPageBytes << kMaxPageFiles << 0 << kMaxPageFiles + 50 << 100
        << QStringLiteral("failed: the page needs more than 2,000 files; nothing of it is kept");
    QTest::newRow("within the caps") << qint64(1024 * 1024) << 10 << 0 << 9 << 50 * 1024
                                     << QStringLiteral("done");
}

void TestDownloaderHostile::pageCostIsCapped()
{
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxFiles);
    QFETCH(int, pageBytes);
    QFETCH(int, pictures);
    QFETCH(int, pictureBytes);
    QFETCH(QString, state);
    QByteArray page = "<html><body><p>Gallery</p>";
    for (int i = 0; i < pictures; ++i) {
        const QByteArray path = "/pic/" + QByteArray::number(i) + ".png";
        page += "<img src=\"" + path + "\">";
        m_web->route(path, WebPeer::page(picture(pictureBytes), "image/png"));
    }
    page += "<!--" + QByteArray(pageBytes, 'x') + "--></body></html>";
    m_web->route("/gallery", WebPeer::page(page));
    m_env->handOff({ m_web->url("/gallery") });

    DownloadQueue::Settings limits;
    limits.maxPageBytes = maxBytes;
    limits.maxPageFiles = maxFiles;
    auto program = start(limits);
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), 4 * kLong);
    QCOMPARE(program->queue().items().at(0).stateText(), state);
    if (state != QLatin1String("done")) {
        // Nothing of it is kept, not even in a work folder.
        QCOMPARE(m_env->downloadedFiles(), QStringList());
        // The fetch stopped past the cap rather than running to the end.
        if (pictures > maxFiles)
            QVERIFY2(
                m_web->requests.size() <= pictures, QByteArray::number(m_web->requests.size()).constData());
    } else {
        QCOMPARE(m_env->downloadedFiles().size(), pictures + 1);
    }
}

void TestDownloaderHostile::fullDiskIsNoSuccess_data()
{
    QTest::addColumn<bool>("smallDisk"); // a 2 MB file system; else a file size limit
    QTest::addColumn<QString>("state");
    QTest::newRow("a disk nearly full before the page")
        << true << QStringLiteral("failed: The disk is full.");
    QTest::newRow("a write that fails") << false << kCannotWrite;
}

void TestDownloaderHostile::fullDiskIsNoSuccess()
{
    QFETCH(bool, smallDisk);
    QFETCH(QString, state);
    m_web->route("/page", WebPeer::page("<html><body>Page<img src=\"pic.png\"></body></html>"));
    m_web->route("/pic.png", WebPeer::page(picture(64 * 1024), "image/png"));
    m_env->handOff({ m_web->url("/page") });

    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<FullDisk> limit;
    if (smallDisk) {
        disk = std::make_unique<SmallDisk>(m_env->downloads(), "2m");
        if (!disk->mounted())
            QSKIP("cannot mount a small file system here (needs root)");
    } else {
        // The page fits; its picture does not.
        limit = std::make_unique<FullDisk>(16 * 1024);
        QVERIFY(limit->active());
    }
    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(program->queue().items().at(0).stateText(), state);
    QCOMPARE(program->queue().summary(), QStringLiteral("0 pages saved, 1 failed"));
    // Nothing reached a final name, cut short or empty, and nothing is left behind.
    QCOMPARE(m_env->downloadedFiles(), QStringList());
    program.reset();
}

void TestDownloaderHostile::writeErrorWhileLinkingFailsTheItem()
{
    // A large saved page would link to the next one, but no file that large can be written now.
    const QByteArray guideText = "<html><body><a id=\"next\" href=\"page\">Next</a><p>"
        + QByteArray(64 * 1024, 'g') + "</p></body></html>";
    m_web->route("/guide", WebPeer::page(guideText));
    m_web->route("/page", WebPeer::page("<html><body><a id=\"back\" href=\"guide\">Guide</a></body></html>"));
    m_env->handOff({ m_web->url("/guide") });
    auto program = start();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(program->queue().items().at(0).stateText(), QStringLiteral("done"));
    const QString guide = site() + QStringLiteral("/guide.html");
    const QByteArray before = readAll(guide);

    {
        FullDisk limit(16 * 1024);
        QVERIFY(limit.active());
        m_env->handOff({ m_web->url("/page") });
        program->handOff();
        QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    }
    QCOMPARE(program->queue().items().at(1).stateText(), kCannotWrite);
    QVERIFY(!QFileInfo::exists(site() + QStringLiteral("/page.html")));
    QCOMPARE(readAll(guide), before);
    const QString prefix = QStringLiteral("Trawlix/") + m_web->site();
    for (const QString &file : m_env->downloadedFiles())
        QVERIFY2(file == prefix + QStringLiteral("/guide.html")
                || file.startsWith(QLatin1String("Trawlix/.incomplete/")),
            qPrintable(file));

    // Room again: the retry links both ways.
    program->queue().retryFailed();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(program->queue().items().at(1).stateText(), QStringLiteral("done"));
    QVERIFY(readAll(guide).contains("href=\"page.html\""));
    QCOMPARE(m_env->downloadedFiles(), QStringList({ prefix + "/guide.html", prefix + "/page.html" }));
}

void TestDownloaderHostile::wgetEndsWithTheDownloader()
{
    WebPeer::Route slow = WebPeer::page(picture(1024 * 1024), "application/octet-stream");
    slow.mode = WebPeer::Route::Mode::Hold;
    slow.firstPart = 16 * 1024;
    m_web->route("/slow.bin", slow);
    m_env->handOff({ m_web->url("/slow.bin") });

    QProcess downloader;
    downloader.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    downloader.start(kProgram, { QStringLiteral("start,4") });
    QVERIFY(downloader.waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_web->held(), 1, kLong);
    int wget = 0;
    for (int child : childrenOf(downloader.processId())) {
        if (readAll(QStringLiteral("/proc/%1/cmdline").arg(child)).contains("wget"))
            wget = child;
    }
    QVERIFY(wget > 0);

    // Killed outright, the downloader has no chance to end its children itself.
    ::kill(pid_t(downloader.processId()), SIGKILL);
    QVERIFY(downloader.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!running(wget), 10000);
}

void TestDownloaderHostile::longListIsListedOnce()
{
    // Thousands of addresses, each twice: every one listed once, and the first fetched at once.
    QList<QByteArray> urls;
    for (int i = 0; i < 5000; ++i)
        urls.append(m_web->url("/p" + QByteArray::number(i % 2500)));
    WebPeer::Route held = WebPeer::page("<html><body>held</body></html>");
    held.mode = WebPeer::Route::Mode::Hold;
    for (int i = 0; i < 2500; ++i)
        m_web->route("/p" + QByteArray::number(i), held);
    m_env->handOff(urls);

    auto program = start();
    QCOMPARE(program->queue().items().size(), 2500);
    QCOMPARE(program->queue().items().at(2499).address, QString::fromLatin1(m_web->url("/p2499")));
    QTRY_COMPARE_WITH_TIMEOUT(m_web->held(), 4, kLong);
    // The first four of the list, in whatever order their fetches ask.
    for (const WebPeer::Request &request : std::as_const(m_web->requests))
        QVERIFY2(QList<QByteArray>({ "/p0", "/p1", "/p2", "/p3" }).contains(request.path),
            request.path.constData());
    program->queue().cancelAll();
    QTRY_VERIFY_WITH_TIMEOUT(program->queue().isIdle(), kLong);
    QCOMPARE(program->queue().summary(), QStringLiteral("0 pages saved, 2500 cancelled"));
}

QTEST_MAIN(TestDownloaderHostile)
#include "tst_downloader_hostile.moc"
