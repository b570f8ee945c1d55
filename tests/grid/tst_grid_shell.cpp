// Shell layer: which links may be opened, the launch file, and starting the downloader.
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Tests for platform::Shell: which links it accepts, the launch file it writes, and how it starts
// a detached program, with injected opener and starter stubs so no browser or process is really
// launched.
class TestGridShell : public QObject
{
    Q_OBJECT

private slots:
    void openableUrls_data();
    void openableUrls();
    void openWritesLaunchFileAndOpens();
    void refusedLinkLeavesNoTrace_data();
    void refusedLinkLeavesNoTrace();
    void launchFileFoundInEitherSpelling();
    void unwritableLaunchFileStillOpens();
    void startDetachedAcceptsNameWithoutExe();
    void filesOnlyInsideTheLocalFolder();
};

// Rows that should open are http, https, ftp and mailto links, including one with the scheme in
// capitals and one with surrounding blanks; every other row should be refused.
void TestGridShell::openableUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("openable");

    QTest::newRow("http") << "http://www.example.com/a?b=c" << true;
    QTest::newRow("https") << "https://example.com/" << true;
    QTest::newRow("ftp") << "ftp://ftp.example.com/pub/file.zip" << true;
    QTest::newRow("mailto") << "mailto:someone@example.com" << true;
    QTest::newRow("scheme in capitals") << "HTTP://WWW.EXAMPLE.COM/" << true;
    QTest::newRow("blanks around") << "  http://example.com/  " << true;

    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("no scheme") << "www.example.com" << false;
    QTest::newRow("empty: a row without a link") << "" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("program scheme") << "smb://host/share/setup.exe" << false;
    // This link has a scheme but no host, and it is still refused.
    QTest::newRow("http without host") << "http:relative" << false;
    QTest::newRow("mailto without address") << "mailto:" << false;
    // The launch file is line-based: a line break in a link would add lines of its own.
    QTest::newRow("line break") << "http://example.com/\r\nURL=file:///bin/sh" << false;
}

void TestGridShell::openableUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, openable);
    // Only the link is passed here, so no download folder is given, and file links are refused on
    // that ground as well.
    QCOMPARE(platform::Shell::isOpenableUrl(url), openable);
}

void TestGridShell::openWritesLaunchFileAndOpens()
{
    // A temporary directory that is removed when the test ends; its "searches" subfolder receives
    // launch.url.
    QTemporaryDir dog;
    QVERIFY(QDir(dog.path()).mkpath(QStringLiteral("searches")));

    platform::Shell shell;
    QList<QUrl> opened;
    // Records each URL instead of launching a browser, and reports success by returning true.
    shell.setUrlOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    int before = 0;
    // The third argument is a callback that must run after launch.url exists but before the opener
    // is called.
    QVERIFY(shell.openResult(dog.path(), QStringLiteral("http://example.com/page?q=1"), [&] {
        // The window's message comes after the file is written and before the browser opens.
        before = opened.size();
        QVERIFY(QFile::exists(dog.filePath(QStringLiteral("searches/launch.url"))));
    }));
    // Zero proves the callback ran before the opener saw any URL.
    QCOMPARE(before, 0);
    QCOMPARE(opened, QList<QUrl> { QUrl(QStringLiteral("http://example.com/page?q=1")) });

    QFile f(dog.filePath(QStringLiteral("searches/launch.url")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The exact bytes are an [InternetShortcut] header line and a URL= line, each ending in CRLF,
    // with nothing else.
    QCOMPARE(f.readAll(), QByteArray("[InternetShortcut]\r\nURL=http://example.com/page?q=1\r\n"));
    f.close();

    // The file is replaced for every open.
    QVERIFY(shell.openResult(dog.path(), QStringLiteral("mailto:a@example.com")));
    // Reopening after the second open reads only the new link, which shows the file is overwritten
    // rather than appended to.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[InternetShortcut]\r\nURL=mailto:a@example.com\r\n"));
    QCOMPARE(opened.last(), QUrl(QStringLiteral("mailto:a@example.com")));
}

void TestGridShell::refusedLinkLeavesNoTrace_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << "file:///home/user/.bashrc";
    QTest::newRow("javascript") << "javascript:void(0)";
    QTest::newRow("empty") << "";
}

// For a refused link, openResult returns false, the opener is never called, the callback never
// runs and no launch.url is written, so the check comes before any side effect.
void TestGridShell::refusedLinkLeavesNoTrace()
{
    QFETCH(QString, url);
    QTemporaryDir dog;
    QVERIFY(QDir(dog.path()).mkpath(QStringLiteral("searches")));
    platform::Shell shell;
    int opened = 0;
    bool told = false;
    shell.setUrlOpener([&](const QUrl &) {
        ++opened;
        return true;
    });
    QVERIFY(!shell.openResult(dog.path(), url, [&] { told = true; }));
    QCOMPARE(opened, 0);
    QVERIFY(!told);
    QVERIFY(!QFile::exists(dog.filePath(QStringLiteral("searches/launch.url"))));
}

void TestGridShell::launchFileFoundInEitherSpelling()
{
    QTemporaryDir dog;
    // Only the capitalised "Searches" folder exists; writeLaunchFile must use it and must not
    // create a lowercase one.
    QVERIFY(QDir(dog.path()).mkpath(QStringLiteral("Searches")));
    QVERIFY(platform::Shell::writeLaunchFile(dog.path(), QStringLiteral("http://example.com/")));
    QVERIFY(QFile::exists(dog.filePath(QStringLiteral("Searches/launch.url"))));
    QVERIFY(!QDir(dog.filePath(QStringLiteral("searches"))).exists());
}

void TestGridShell::unwritableLaunchFileStillOpens()
{
    QTemporaryDir dog; // no searches folder: the file cannot be written
    platform::Shell shell;
    int opened = 0;
    shell.setUrlOpener([&](const QUrl &) {
        ++opened;
        return true;
    });
    // QTest fails the test if this warning is never logged, so the failed write must be reported
    // while the open still goes ahead.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write the launch file")));
    QVERIFY(shell.openResult(dog.path(), QStringLiteral("https://example.com/")));
    QCOMPARE(opened, 1);
}

void TestGridShell::startDetachedAcceptsNameWithoutExe()
{
    QTemporaryDir dog;
    // An empty file without an extension. Asking for "…/RufoDownloader.exe", which does not exist,
    // should start "…/RufoDownloader" and pass the arguments through unchanged.
    const QString bare = dog.filePath(QStringLiteral("RufoDownloader"));
    QFile f(bare);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    platform::Shell shell;
    QStringList started;
    QStringList gotArgs;
    shell.setProcessStarter([&](const QString &program, const QStringList &args) {
        started << program;
        gotArgs = args;
        return true;
    });
    QVERIFY(shell.startDetached(bare + QStringLiteral(".exe"), { QStringLiteral("start,4") }));
    QCOMPARE(started, QStringList { bare });
    QCOMPARE(gotArgs, QStringList { QStringLiteral("start,4") });

    // A program that exists under its given name is started by that name.
    const QString exe = dog.filePath(QStringLiteral("Other.exe"));
    QFile e(exe);
    QVERIFY(e.open(QIODevice::WriteOnly));
    e.close();
    // Other.exe exists, so the name given is kept as it is.
    QVERIFY(shell.startDetached(exe, {}));
    QCOMPARE(started.last(), exe);
}

// Checks the three-argument isOpenableUrl, which accepts a file link only when it resolves to an
// existing file inside the given folder.
void TestGridShell::filesOnlyInsideTheLocalFolder()
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("Downloads/Trawlix"));
    // mkpath creates Downloads/Trawlix/walrus.test in one step.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/walrus.test")));
    const auto touch = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    QVERIFY(touch(folder + QStringLiteral("/walrus.test/a.html")));
    QVERIFY(touch(tmp.filePath(QStringLiteral("outside.html"))));
    // A link inside the folder whose target lies outside it, so a check on the path as written
    // would wrongly pass it.
    QVERIFY(QFile::link(tmp.filePath(QStringLiteral("outside.html")), folder + QStringLiteral("/link.html")));
    const QString inside = QUrl::fromLocalFile(folder + QStringLiteral("/walrus.test/a.html")).toString();
    // In the cases below, folder.chopped(1) ends in "Trawli". The inside path
    // "…/Trawlix/walrus.test/a.html" begins with that string but is not inside that folder, so
    // only a comparison by whole folder names refuses it.
    struct Case {
        QString url;
        QString folder;
        bool openable;
    } const cases[] = {
        {inside, folder, true},
        // Without a download folder no file opens at all.
        {inside, QString(), false},
        {QUrl::fromLocalFile(tmp.filePath(QStringLiteral("outside.html"))).toString(), folder, false},
        // Ways out of the folder: "..", a link inside it to a file outside, a folder that only
        // starts with the same name.
        {QStringLiteral("file://") + folder + QStringLiteral("/../../outside.html"), folder, false},
        {QUrl::fromLocalFile(folder + QStringLiteral("/link.html")).toString(), folder, false},
        {inside, folder.chopped(1), false},
        {QUrl::fromLocalFile(folder + QStringLiteral("/walrus.test/missing.html")).toString(), folder, false},
        {QStringLiteral("file://otherhost") + folder + QStringLiteral("/walrus.test/a.html"), folder, false},
    };
    // On failure, QVERIFY2 prints the offending URL.
    for (const Case &c : cases)
        QVERIFY2(platform::Shell::isOpenableUrl(c.url, nullptr, c.folder) == c.openable, qPrintable(c.url));

    // A shell told the folder opens the copy; one not told refuses it.
    QTemporaryDir dog;
    QVERIFY(QDir(dog.path()).mkpath(QStringLiteral("searches")));
    platform::Shell shell;
    QList<QUrl> opened;
    shell.setUrlOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    // A shell with no local folder set refuses even the file that was accepted above.
    QVERIFY(!shell.openResult(dog.path(), inside));
    // The folder is supplied as a function, so it is read at the time of each open.
    shell.setLocalFolder([folder] { return folder; });
    QVERIFY(shell.openResult(dog.path(), inside));
    // The opener receives the URL rebuilt from the canonical path of the file, not the string that
    // was passed in.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(folder + QStringLiteral("/walrus.test/a.html")).canonicalFilePath())});
}

// Builds main() with a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestGridShell)
#include "tst_grid_shell.moc"
