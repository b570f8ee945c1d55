// The per-user installation folder: what "InstallDir" leads to, and what a first start lays out
// without ever replacing what is already there.
#include "settings/moxabelregistry.h"
#include "settings/userinstallation.h"
#include "support/testfiles.h"

#include <QDirIterator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

const QByteArray kMirrors = "[Mirrors]\r\nSan Francisco=http://127.0.0.1:8479/wp-bin\r\n";

// Builds an environment from "NAME=value" strings and nothing else from the running process. The
// name is the text before the first '=' and the value is all after it, so "EMPTY=" gives a
// variable that is set but empty, and "A=b=c" keeps "b=c".
QProcessEnvironment environment(const QStringList &pairs)
{
    QProcessEnvironment env;
    for (const QString &pair : pairs)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return env;
}

// Every file, folder and link below dir, relative, with a link's target: what a start changed.
QStringList tree(const QString &dir)
{
    QStringList entries;
    // Hidden and System make dot-files and special entries show up too, so the snapshot misses
    // nothing a start could have written.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = QDir(dir).relativeFilePath(info.filePath());
        // The link test comes first because isDir() follows a link to a folder; this way a link is
        // recorded with its target rather than as "name/".
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            entry += QLatin1Char('/');
        else
            entry += QStringLiteral(" = ") + QString::fromUtf8(readAll(info.filePath()));
        entries << entry;
    }
    // Sorted so that snapshots compare equal whatever order the iterator walked in.
    entries.sort();
    return entries;
}

} // namespace

class TestUserInstallation : public QObject
{
    Q_OBJECT

private slots:
    void folderFromValue_data();
    void folderFromValue();
    void problemNamesTheHive();
    void readThroughTheStore();
    void firstAndSecondStart();
    void existingPartsKept_data();
    void existingPartsKept();
    void unusableFolder_data();
    void unusableFolder();
    void filesPrivate_data();
    void filesPrivate();
    void serverPort_data();
    void serverPort();
    void portFreeWhenNothingListens();
};

void TestUserInstallation::folderFromValue_data()
{
    QTest::addColumn<bool>("absent");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("problem"); // a phrase of the problem text; empty: no problem

    const QStringList home { "HOME=/h" };
    const QStringList data { "HOME=/h", "XDG_DATA_HOME=/d" };
    // Absent means the hive has no "InstallDir" value at all; the default is XDG_DATA_HOME plus
    // "trawlix".
    QTest::newRow("absent: the data home's trawlix") << true << QByteArray() << data << "/d/trawlix"
                                                     << "";
    QTest::newRow("absent, no XDG_DATA_HOME: ~/.local/share")
        << true << QByteArray() << home << "/h/.local/share/trawlix"
        << "";
    // A relative XDG_DATA_HOME is not used; the fallback is HOME plus ".local/share".
    QTest::newRow("absent, relative XDG_DATA_HOME is ignored")
        << true << QByteArray() << QStringList { "HOME=/h", "XDG_DATA_HOME=rel" } << "/h/.local/share/trawlix"
        << "";
    QTest::newRow("the shipped value")
        << false << QByteArray("%XDG_DATA_HOME%\\trawlix") << data << "/d/trawlix"
        << "";
    // Unlike "%NOPE%" in the "unset variable" row, an unset %XDG_DATA_HOME% is no problem: it gets
    // the same ~/.local/share fallback as the default.
    QTest::newRow("the shipped value without XDG_DATA_HOME")
        << false << QByteArray("%XDG_DATA_HOME%\\trawlix") << home << "/h/.local/share/trawlix"
        << "";
    QTest::newRow("home") << false << QByteArray("%HOME%\\.trawlix") << home << "/h/.trawlix"
                          << "";
    QTest::newRow("any variable") << false << QByteArray("%SHARE%/t/%USER%")
                                  << QStringList { "SHARE=/srv", "USER=ann" } << "/srv/t/ann"
                                  << "";
    QTest::newRow("a plain path stays") << false << QByteArray("/opt/trawlix") << data << "/opt/trawlix"
                                        << "";
    QTest::newRow("backslashes and a trailing separator")
        << false << QByteArray("\\opt\\trawlix\\") << data << "/opt/trawlix"
        << "";
    // The explicit length of 11 keeps the NUL inside the array; only "/opt/t" before it counts.
    QTest::newRow("a NUL ends the value") << false << QByteArray("/opt/t\0junk", 11) << data << "/opt/t"
                                          << "";
    QTest::newRow("a lone percent sign is text") << false << QByteArray("/opt/100%") << data << "/opt/100%"
                                                 << "";
    // Only %HOME% is replaced, with "/h". Every other percent sign stays as text, including "%-%",
    // the ones around the reference and "%1%".
    QTest::newRow("percent signs around a reference")
        << false << QByteArray("/opt/5%-%%HOME%%/x%1%") << home << "/opt/5%-%/h%/x%1%"
        << "";
    QTest::newRow("empty") << false << QByteArray("") << data << ""
                           << "is empty";
    // Blanks alone count as empty.
    QTest::newRow("blanks") << false << QByteArray("   ") << data << ""
                            << "is empty";
    QTest::newRow("relative") << false << QByteArray("trawlix") << data << ""
                              << "is not a full path";
    // A drive-letter path is not a full path here.
    QTest::newRow("drive letter") << false << QByteArray("C:\\Trawlix") << data << ""
                                  << "is not a full path";
    QTest::newRow("unset variable") << false << QByteArray("%NOPE%\\x") << data << ""
                                    << "refers to %NOPE%, which is not set";
    // A variable that is set but empty counts as not set.
    QTest::newRow("empty variable") << false << QByteArray("%EMPTY%/x") << QStringList { "EMPTY=" } << ""
                                    << "refers to %EMPTY%, which is not set";
    QTest::newRow("root") << false << QByteArray("/") << data << ""
                          << "names the root of the file system";
    QTest::newRow("root by backslash") << false << QByteArray("\\") << data << ""
                                       << "root of the file system";
    // A path that reduces to "/" is refused even when it is spelled with "..".
    QTest::newRow("root by dots") << false << QByteArray("/opt/..") << data << ""
                                  << "root of the file system";
}

void TestUserInstallation::folderFromValue()
{
    QFETCH(bool, absent);
    QFETCH(QByteArray, value);
    QFETCH(QStringList, env);
    QFETCH(QString, folder);
    QFETCH(QString, problem);

    const InstallFolder got
        = installFolderFromValue(absent ? std::nullopt : std::optional(value), {}, environment(env));
    QCOMPARE(got.path, folder);
    if (problem.isEmpty()) {
        QVERIFY2(got.problem.isEmpty(), qPrintable(got.problem));
    } else {
        QVERIFY2(got.problem.contains(problem), qPrintable(got.problem));
        // Every problem text quotes the value's name.
        QVERIFY(got.problem.contains("\"InstallDir\""));
        // The text says what would be used instead.
        QVERIFY2(got.problem.contains(defaultInstallFolder(environment(env))), qPrintable(got.problem));
    }
}

void TestUserInstallation::problemNamesTheHive()
{
    // A present but empty value with a hive path: the problem text must name that file so the user
    // knows where to look.
    const InstallFolder got = installFolderFromValue(
        QByteArray(), QStringLiteral("/etc/xdg/Marbrook/Nimbra/machine.reg"), environment({ "HOME=/h" }));
    QVERIFY(got.path.isEmpty());
    QVERIFY2(got.problem.contains("/etc/xdg/Marbrook/Nimbra/machine.reg"), qPrintable(got.problem));
}

void TestUserInstallation::readThroughTheStore()
{
    QTemporaryDir dir;
    // The user hive, machine hive and ini file all live in the temporary folder; no hive exists
    // yet.
    MoxabelRegistry::Locations where { dir.filePath("user.reg"), dir.filePath("machine.reg"),
        dir.filePath("parlowe.ini"), 15 };
    // readInstallFolder takes no environment here, so the expected folders rest on the process's
    // own XDG_DATA_HOME.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    {
        // Each store lives in its own scope and a new one is built after every write, so it reads
        // the hive as it now is.
        MoxabelRegistry store(where);
        QCOMPARE(readInstallFolder(store).path, dir.filePath("data/trawlix")); // no hive at all
    }
    writeAll(where.machineHive,
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n"
        "\"InstallDir\"=\"%XDG_DATA_HOME%\\\\trawlix\"\r\n");
    {
        MoxabelRegistry store(where);
        QCOMPARE(readInstallFolder(store).path, dir.filePath("data/trawlix"));
    }
    writeAll(where.machineHive,
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n\"InstallDir\"=\"\"\r\n");
    {
        MoxabelRegistry store(where);
        // Passing the hive path makes the problem text name the file.
        const InstallFolder got = readInstallFolder(store, where.machineHive);
        QVERIFY(got.path.isEmpty());
        QVERIFY(got.problem.contains(where.machineHive));
    }
    // Unset rather than restored to any earlier value.
    qunsetenv("XDG_DATA_HOME");
}

// The package's shared files and downloader as the test lays them out.
struct Shipped {
    Shipped()
    {
        writeAll(dir.filePath("share/resources/FGStart.wav"), "start sound");
        writeAll(dir.filePath("share/resources/FGLoop.wav"), "loop sound");
        writeAll(dir.filePath("share/resources/Search.html"), "help page");
        writeAll(dir.filePath("bin/trawlix-downloader"), "#!/bin/sh\n");
        // Mode 0705. filesPrivate checks it afterwards, so the installation must neither change
        // this file nor tighten it through its link.
        QFile::setPermissions(dir.filePath("bin/trawlix-downloader"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    }
    UserInstallationSources sources() const
    {
        // In order: the shared folder whose contents become "resources", the downloader the link
        // points at, and the mirror list text.
        return { dir.filePath("share"), dir.filePath("bin/trawlix-downloader"), kMirrors };
    }
    QTemporaryDir dir;
};

void TestUserInstallation::firstAndSecondStart()
{
    Shipped shipped;
    QTemporaryDir home;
    const QString folder = home.filePath("data/trawlix");

    // An empty second member, as in every call here; only the folder path is given.
    const UserInstallation first = ensureUserInstallation({ folder, {} }, shipped.sources());
    QVERIFY2(first.problem.isEmpty(), qPrintable(first.problem));
    QVERIFY(first.warnings.isEmpty());
    const QStringList expected {
        "Channels/",
        "Channels/mirrors.ini = " + QString::fromLatin1(kMirrors),
        "Delivery/",
        "Delivery/User/",
        "RufoDownloader -> " + shipped.dir.filePath("bin/trawlix-downloader"),
        "Searches/",
        "Searches/results/",
        "resources/",
        "resources/FGLoop.wav = loop sound",
        "resources/FGStart.wav = start sound",
        "resources/Search.html = help page",
    };
    // A first start lays out the whole tree. The resources are copied, mirrors.ini is written from
    // kMirrors, and RufoDownloader is a link to the shipped downloader, not a copy.
    QCOMPARE(tree(folder), expected);
    // "." in made stands for the installation folder itself.
    QVERIFY(first.made.contains("."));
    QVERIFY(first.made.contains("RufoDownloader"));

    // The user changes a sound and the mirror list and deletes the help page.
    writeAll(folder + "/resources/FGStart.wav", "my own start sound");
    writeAll(folder + "/Channels/mirrors.ini", "[Mirrors]\r\nSan Francisco=http://127.0.0.1:9/wp-bin\r\n");
    QVERIFY(QFile::remove(folder + "/resources/Search.html"));

    const UserInstallation second = ensureUserInstallation({ folder, {} }, shipped.sources());
    QVERIFY(second.problem.isEmpty());
    // The second start brings back only the deleted help page and leaves both edited files as the
    // user left them.
    QCOMPARE(second.made, QStringList { "resources/Search.html" }); // only what was missing
    QCOMPARE(readAll(folder + "/resources/FGStart.wav"), QByteArray("my own start sound"));
    QCOMPARE(readAll(folder + "/Channels/mirrors.ini"),
        QByteArray("[Mirrors]\r\nSan Francisco=http://127.0.0.1:9/wp-bin\r\n"));
    QCOMPARE(readAll(folder + "/resources/Search.html"), QByteArray("help page"));

    const UserInstallation third = ensureUserInstallation({ folder, {} }, shipped.sources());
    // A third start over a complete tree makes nothing.
    QVERIFY(third.made.isEmpty());
}

void TestUserInstallation::existingPartsKept_data()
{
    QTest::addColumn<QStringList>("before"); // "path = text", "path/" a folder, "path -> target" a link
    QTest::addColumn<QStringList>("made");

    // Case-variant folders that already exist are reused. "Resources" stays and its files go into
    // it; only Delivery/User and the link are new. Made lists paths without a trailing '/', and a
    // folder made together with its parents is named by its deepest part, as in
    // "Searches/results".
    QTest::newRow("an older layout spelled in lower case is used, not doubled")
        << QStringList { "searches/results/", "channels/mirrors.ini = mine", "Resources/" }
        << QStringList { "Delivery/User", "Resources/FGLoop.wav", "Resources/FGStart.wav",
               "Resources/Search.html", "RufoDownloader" };
    QTest::newRow("a copied downloader is not replaced by the link")
        << QStringList { "RufoDownloader = a build of my own" }
        << QStringList { "Searches/results", "Channels", "resources", "Delivery/User", "resources/FGLoop.wav",
               "resources/FGStart.wav", "resources/Search.html", "Channels/mirrors.ini" };
    // A dangling link counts as the downloader and is not replaced.
    QTest::newRow("a link that leads nowhere is left to its owner")
        << QStringList { "RufoDownloader -> /nonexistent/downloader", "Searches/results/", "Channels/",
               "resources/", "Delivery/User/" }
        << QStringList { "resources/FGLoop.wav", "resources/FGStart.wav", "resources/Search.html",
               "Channels/mirrors.ini" };
    // RufoDownloader.exe counts as the downloader too, so no link is made.
    QTest::newRow("the name the other system uses counts as the downloader")
        << QStringList { "RufoDownloader.exe = old" }
        << QStringList { "Searches/results", "Channels", "resources", "Delivery/User", "resources/FGLoop.wav",
               "resources/FGStart.wav", "resources/Search.html", "Channels/mirrors.ini" };
}

void TestUserInstallation::existingPartsKept()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, made);
    Shipped shipped;
    QTemporaryDir home;
    const QString folder = home.filePath("trawlix");
    QDir().mkpath(folder);
    for (const QString &entry : before) {
        if (entry.contains(" -> ")) {
            // QFile::link takes the target first, then the link's name.
            QVERIFY(QFile::link(entry.section(" -> ", 1), folder + '/' + entry.section(" -> ", 0, 0)));
        } else if (entry.contains(" = ")) {
            writeAll(folder + '/' + entry.section(" = ", 0, 0), entry.section(" = ", 1).toUtf8());
        } else {
            QVERIFY(QDir().mkpath(folder + '/' + entry));
        }
    }
    // The snapshot taken before the start, for comparison afterwards.
    const QStringList old = tree(folder);

    const UserInstallation got = ensureUserInstallation({ folder, {} }, shipped.sources());
    QVERIFY2(got.problem.isEmpty(), qPrintable(got.problem));
    QCOMPARE(got.made, made);
    // Everything that was there is there still, as it was.
    const QStringList now = tree(folder);
    for (const QString &entry : old)
        QVERIFY2(now.contains(entry), qPrintable(entry));
    // Each new entry must be old, be named in made, or be a parent folder of something named
    // there.
    for (const QString &entry : now) {
        // The entry's path is its first word with any trailing '/' dropped. For example
        // "Delivery/" becomes "Delivery", which "Delivery/User" in made accounts for.
        const QString name = entry.section(' ', 0, 0).chopped(entry.section(' ', 0, 0).endsWith('/') ? 1 : 0);
        QVERIFY2(old.contains(entry) || made.contains(name)
                || std::any_of(
                    made.begin(), made.end(), [&](const QString &m) { return m.startsWith(name + '/'); }),
            qPrintable(entry));
    }
}

void TestUserInstallation::unusableFolder_data()
{
    QTest::addColumn<QString>("setup"); // what is in the way: "file" at the folder, "parent" file, "part"
    QTest::addColumn<QString>("phrase");

    QTest::newRow("a file where the folder goes") << "file"
                                                  << "is a file, not a folder";
    // @T@ becomes the temporary home at run time, since its path is unknown when the rows are
    // built.
    QTest::newRow("a file where a parent folder goes") << "parent"
                                                       << "because @T@/in-the-way is a file";
    QTest::newRow("a file where a part of it goes") << "part"
                                                    << "is incomplete";
}

void TestUserInstallation::unusableFolder()
{
    QFETCH(QString, setup);
    QFETCH(QString, phrase);
    Shipped shipped;
    QTemporaryDir home;
    QString folder = home.filePath("trawlix");
    if (setup == "file") {
        writeAll(folder, "x");
    } else if (setup == "parent") {
        writeAll(home.filePath("in-the-way"), "x");
        folder = home.filePath("in-the-way/data/trawlix");
    } else {
        // A file named Channels stands where the Channels folder goes.
        writeAll(folder + "/Channels", "x");
    }
    phrase.replace("@T@", home.path());
    const QStringList old = tree(home.path());

    const UserInstallation got = ensureUserInstallation({ folder, {} }, shipped.sources());
    QVERIFY2(got.problem.contains(phrase), qPrintable(got.problem));
    QVERIFY2(got.problem.contains(folder), qPrintable(got.problem));
    // With "part" the folder itself can already hold some of the layout when the file is met, so
    // only the other cases demand an unchanged tree.
    if (setup != "part")
        QCOMPARE(tree(home.path()), old); // nothing written anywhere
}

void TestUserInstallation::filesPrivate_data()
{
    QTest::addColumn<QStringList>("before"); // made under umask 022: "path = text", "path/" a folder
    QTest::addColumn<bool>("atHome"); // the setting names the home folder itself
    QTest::addColumn<QStringList>("leftAlone"); // the user's other files, still 0644

    QTest::newRow("first start") << QStringList() << false << QStringList();
    // Without a home setting, every older file is tightened, including notes.txt.
    QTest::newRow("an older installation is tightened")
        << QStringList { "Searches/results/results.htm = page", "Searches/kettles/search.ini = kettle",
               "Searches/kettles/check/", "Channels/mirrors.ini = mine", "Delivery/User/search.htm = list",
               "server/index.sqlite = index", "notes.txt = my own" }
        << false << QStringList();
    // When the setting names the home folder, public_html keeps its modes and only Trawlix's own
    // parts, here lower-case "searches", are tightened.
    QTest::newRow("at home, only Trawlix's own parts") << QStringList { "searches/results/results.htm = page",
        "public_html/index.html = public" } << true << QStringList { "public_html/index.html" };
}

void TestUserInstallation::filesPrivate()
{
    QFETCH(QStringList, before);
    QFETCH(bool, atHome);
    QFETCH(QStringList, leftAlone);
    Shipped shipped;
    QTemporaryDir home;
    const QString folder = atHome ? home.path() : home.filePath("data/trawlix");
    // Under umask 022 the prepared files start at 0644 and the folders at 0755, so tightening
    // shows as a change.
    const mode_t umaskBefore = ::umask(022);
    for (const QString &entry : before) {
        if (entry.contains(" = "))
            writeAll(folder + '/' + entry.section(" = ", 0, 0), entry.section(" = ", 1).toUtf8());
        else
            QVERIFY(QDir().mkpath(folder + '/' + entry));
    }
    // A link to someone else's file: neither it nor its target changes.
    const QString outside = shipped.dir.filePath("outside.txt");
    writeAll(outside, "not ours");
    QDir().mkpath(folder + "/Channels");
    // A link from inside the installation to a file outside it; chmod through the link would show
    // as a change to outside.txt.
    QVERIFY(QFile::link(outside, folder + "/Channels/elsewhere"));

    const QByteArray homeBefore = qgetenv("HOME");
    // HOME points at the temporary folder so the atHome row really names the home folder. HOME is
    // put back right after the call.
    qputenv("HOME", QFile::encodeName(home.path()));
    const UserInstallation got = ensureUserInstallation({ folder, {} }, shipped.sources());
    qputenv("HOME", homeBefore);
    ::umask(umaskBefore);
    QVERIFY2(got.problem.isEmpty(), qPrintable(got.problem));
    QVERIFY2(got.warnings.isEmpty(), qPrintable(got.warnings.join('\n')));

    auto modeOf = [](const QString &path) {
        struct stat st {
        };
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode;
    };
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    // The folder itself is checked too, as the iterator leaves it out.
    QStringList seen { folder };
    while (it.hasNext())
        seen << it.next();
    for (const QString &path : seen) {
        const QString relative = QDir(folder).relativeFilePath(path);
        const mode_t mode = modeOf(path);
        // Links are skipped, and so is the home folder itself, which keeps its mode.
        if (S_ISLNK(mode) || (atHome && path == folder))
            continue;
        // A left-alone file and every folder above it, for example "public_html" above
        // "public_html/index.html", must keep the modes the umask gave.
        if (leftAlone.contains(relative)
            || std::any_of(leftAlone.begin(), leftAlone.end(),
                [&](const QString &l) { return l.startsWith(relative + '/'); })) {
            QCOMPARE(mode & 0777, mode_t(S_ISDIR(mode) ? 0755 : 0644));
            continue;
        }
        // Everything else must be 0700 for folders and 0600 for files.
        QVERIFY2((mode & 0777) == mode_t(S_ISDIR(mode) ? 0700 : 0600),
            qPrintable(QStringLiteral("%1 is %2").arg(relative).arg(mode & 0777, 0, 8)));
    }
    QCOMPARE(modeOf(outside) & 0777, mode_t(0644));
    QCOMPARE(modeOf(shipped.dir.filePath("bin/trawlix-downloader")) & 0777, mode_t(0705));
}

void TestUserInstallation::serverPort_data()
{
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QList<int>>("taken");
    QTest::addColumn<int>("port");

    // In these rows the first port tried is 10000 plus the uid: 1000 gives 11000 and root gives
    // 10000.
    QTest::newRow("a user") << 1000u << QList<int>() << 11000;
    QTest::newRow("the next user, another port") << 1001u << QList<int>() << 11001;
    QTest::newRow("root") << 0u << QList<int>() << 10000;
    QTest::newRow("taken: the next free one") << 1000u << QList<int> { 11000, 11001 } << 11002;
    // 29999 is the last port. When it is taken, the search wraps around to 10000.
    QTest::newRow("the last port wraps around") << 19999u << QList<int> { 29999 } << 10000;
    QList<int> all;
    for (int p = 11000; p < 11064; ++p)
        all << p;
    // With the 64 ports from 11000 taken the result is 0, so at most 64 ports are tried.
    QTest::newRow("none free") << 1000u << all << 0;
}

void TestUserInstallation::serverPort()
{
    QFETCH(uint, uid);
    QFETCH(QList<int>, taken);
    QFETCH(int, port);
    // The lambda is the free-port test; a port counts as free unless it is in taken.
    QCOMPARE(int(chooseServerPort(uid, [&](quint16 p) { return !taken.contains(int(p)); })), port);
    if (port != 0)
        QCOMPARE(newMirrorList(quint16(port)),
            "[Mirrors]\r\nSan Francisco=http://127.0.0.1:" + QByteArray::number(port) + "/wp-bin\r\n");
}

void TestUserInstallation::portFreeWhenNothingListens()
{
    QTcpServer listener;
    // Listening without a port lets the system pick a free loopback port.
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const quint16 port = listener.serverPort();
    QVERIFY(!loopbackPortFree(port));
    listener.close();
    // The same port reads as free again once nothing listens on it.
    QVERIFY(loopbackPortFree(port));
}

QTEST_GUILESS_MAIN(TestUserInstallation)
#include "tst_settings_userinstallation.moc"
