// trawlix-server: the search server ("serve", the default), its indexer ("index") and the
// package-list refresh the user service runs ("refresh").
#include "platform/paths.h"
#include "platform/privatefiles.h"
#include "platform/profile.h"
#include "platform/programinfo.h"
#include "platform/savefile.h"
#include "protocol/searchletters.h"
#include "server/activation.h"
#include "server/browsersources.h"
#include "server/feedkeeper.h"
#include "server/importers.h"
#include "server/livesources.h"
#include "server/localsoftware.h"
#include "server/progressbar.h"
#include "server/refresh.h"
#include "server/savedpages.h"
#include "server/searchindex.h"
#include "server/searchserver.h"
#include "server/searchservice.h"
#include "settings/moxabelregistry.h"
#include "settings/userinstallation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>
#include <cstdio>
#include <optional>
#ifdef Q_OS_WIN
#include <io.h>
// The Windows C runtime names these with a leading underscore; the aliases let importSources call
// isatty(fileno(stderr)) on both platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

// Only declared here, so the category must be defined once in another translation unit that links
// into this program; the warnings and the serving notice in this file go through it.
Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace {

// Beside the gadget's own folder, where tools/start-server.sh keeps it too.
QString defaultDatabase()
{
    // On Linux GenericDataLocation is usually ~/.local/share, which gives
    // ~/.local/share/trawlix/server/index.sqlite.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/trawlix/server/index.sqlite");
}

// An index made by an older version, or under a looser umask, becomes its user's only. Only the
// default folder: a --db elsewhere may lie in a folder that is not the server's to change.
void makeDefaultDataPrivate(const QString &db)
{
    // Paths are compared as written, not resolved: a --db that reaches the same folder through a
    // symbolic link counts as elsewhere and is left alone. Failing to tighten the folder only
    // warns; the caller opens the index anyway.
    const QString folder = QFileInfo(defaultDatabase()).absolutePath();
    if (QFileInfo(db).absolutePath() == folder && QFileInfo::exists(folder)
        && !platform::makeTreePrivate(folder))
        qCWarning(lcServer).noquote() << "cannot make every file of" << folder << "private to its user";
}

// Where the user's own server listens: the port of the "San Francisco" address in the user's
// mirror list, as the gadget's first start chose it; 8479 when there is none.
QString defaultPort()
{
    // With no install folder there is no mirror list to read, so the fixed port is used.
    MoxabelRegistry registry;
    const InstallFolder where
        = readInstallFolder(registry, MoxabelRegistry::Locations::fromSystem().machineHive);
    if (where.path.isEmpty())
        return QStringLiteral("8479");
    // A missing file or key gives no value, which value_or turns into an empty URL, and that fails
    // every check below.
    const std::optional<QByteArray> value
        = platform::readProfileValue(QByteArrayLiteral("Mirrors"), QByteArrayLiteral("San Francisco"),
            platform::dataPath(where.path, QStringLiteral("\\Channels\\mirrors.ini")));
    const QUrl url(QString::fromLocal8Bit(value.value_or(QByteArray())).trimmed());
    // The host must be the name localhost or a loopback address, so a mirror pointing at another
    // machine never moves this server's port.
    const bool here = url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
    return url.scheme() == QLatin1String("http") && here && url.port() > 0 ? QString::number(url.port())
                                                                           : QStringLiteral("8479");
}

// An empty result is the default of refresh's --sample and, by that option's help text, means no
// sample is imported.
QString defaultSample()
{
    const QString data = platform::installedDataDir();
    return data.isEmpty() ? QString() : data + QStringLiteral("/sample/trawlix-sample.csv");
}

// Whether the user has any page of their own for a web search to find.
bool haveOwnPages(const SourcesReport &report)
{
    // Disabled sources and kinds other than saved pages and the two browsers are skipped, so a
    // disabled browser full of history still counts as nothing.
    for (const SourceStatus &s : report.sources) {
        if (!s.enabled || (s.kind != QLatin1String("saved-pages") && s.kind != QLatin1String("firefox")
                           && s.kind != QLatin1String("chromium")))
            continue;
        // A single nonzero count anywhere is enough; the loop stops at the first.
        for (const SourceCount &c : s.counts) {
            if (c.count > 0)
                return true;
        }
    }
    return false;
}

// An engine named in the settings; an empty URL for none or one that is not an http(s) address.
QUrl settingsEngine(const SourceSettings &settings)
{
    // No engine set is not an error and logs nothing; only a value that is present but unusable
    // warns.
    if (settings.webSearchEngine.isEmpty())
        return {};
    const QUrl url(settings.webSearchEngine);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        qCWarning(lcServer).noquote() << "the web search engine" << settings.webSearchEngine
                                      << "is not an http or https address: not used";
        return {};
    }
    return url;
}

// Appended only to the description of serve, the command run when none is named.
const char kCommands[] = "Commands: serve (the default), index, refresh; \"trawlix-server COMMAND --help\" tells more.";

// Always returns 1, so a caller can write "return fail(...)" and pass the message and the exit
// status in one step.
int fail(const QString &message)
{
    std::fprintf(stderr, "trawlix-server: %s\n", message.toUtf8().constData());
    return 1;
}

// Declared ahead because runIndex calls it before its definition below.
int importSources(server::SearchIndex &index, const QString &db, const QStringList &sources,
    const server::LocalSoftware &local);

// Where the import learns what is installed and which packages give desktop applications.
void addLocalSoftwareOptions(QCommandLineParser &p, bool withStatus)
{
    // The machine's own paths become the option defaults, so the import reads the real system
    // unless told otherwise.
    const server::LocalSoftwarePaths system = server::LocalSoftwarePaths::system();
    // refresh passes false because it registers its own dpkg-status option with different help;
    // QCommandLineParser refuses a second option of the same name.
    if (withStatus)
        p.addOption({ QStringLiteral("dpkg-status"), QStringLiteral("The installed packages."),
            QStringLiteral("FILE"), system.dpkgStatus });
    p.addOption(
        { QStringLiteral("dpkg-info"), QStringLiteral("Folder of dpkg's lists of each package's files."),
            QStringLiteral("DIR"), system.dpkgInfo });
    QCommandLineOption applications(QStringLiteral("applications"),
        QStringLiteral("Folder of desktop entries (may be repeated)."), QStringLiteral("DIR"));
    // A list of defaults makes values() return every system folder when the option is not given;
    // naming even one --applications replaces the whole list rather than adding to it.
    applications.setDefaultValues(system.applications);
    QCommandLineOption metainfo(QStringLiteral("metainfo"),
        QStringLiteral("Folder of AppStream metainfo (may be repeated)."), QStringLiteral("DIR"));
    metainfo.setDefaultValues(system.metainfo);
    p.addOption(applications);
    p.addOption(metainfo);
}

server::LocalSoftwarePaths localSoftwarePaths(const QCommandLineParser &p)
{
    // The braces fill the fields in declaration order: status file, info folder, desktop entry
    // folders, metainfo folders.
    return { p.value(QStringLiteral("dpkg-status")), p.value(QStringLiteral("dpkg-info")),
        p.values(QStringLiteral("applications")), p.values(QStringLiteral("metainfo")) };
}

int runIndex(const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Builds or updates the index from local files: Debian package lists (apt's lists, also compressed, dpkg's "
        "status file, or dpkg-query -W output in the same \"Field: value\" form), RSS 2.0 and Atom feeds, vCard "
        "files and CSV (type,title,url,description[,platform[,popularity]]). Importing a file again replaces its "
        "documents."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOption({QStringLiteral("db"), QStringLiteral("Index database."), QStringLiteral("FILE"), defaultDatabase()});
    addLocalSoftwareOptions(p, true);
    p.addPositionalArgument(QStringLiteral("source"), QStringLiteral("Files to import."), QStringLiteral("SOURCE…"));
    // process() ends the program itself for --help, --version and unknown options, so the code
    // after it sees only a parsed command line.
    p.process(args);
    const QStringList sources = p.positionalArguments();
    if (sources.isEmpty())
        return fail(QStringLiteral("index: name at least one source file"));

    const QString db = p.value(QStringLiteral("db"));
    // The folder must exist before SQLite can create the database in it; making it private comes
    // after, so a folder created just now is covered as well.
    QDir().mkpath(QFileInfo(db).absolutePath());
    makeDefaultDataPrivate(db);
    QString error;
    auto index = server::SearchIndex::open(db, server::SearchIndex::Mode::ReadWrite, &error);
    if (!index)
        return fail(QStringLiteral("cannot open %1: %2").arg(db, error));
    // The local software is read once for all sources. Any failed source makes the exit status 1
    // even though the sources that did import stay stored.
    return importSources(*index, db, sources, server::readLocalSoftware(localSoftwarePaths(p))) == 0 ? 0 : 1;
}

// Imports every source into index, each replacing what an earlier import of it put there.
// Returns the number of sources that failed.
int importSources(server::SearchIndex &index, const QString &db, const QStringList &sources,
    const server::LocalSoftware &local)
{
    // Shared by every replaceSource call; it is read only right after a failure, so a message left
    // from an earlier source does no harm.
    QString error;
    // The second argument tells the bar whether stderr is a terminal.
    server::ProgressBar bar(stderr, isatty(fileno(stderr)));
    int failures = 0;
    QElapsedTimer all;
    all.start();
    for (const QString &source : sources) {
        const QFileInfo info(source);
        // Existing files are keyed by their canonical path, so the same file named through a link
        // or a relative path replaces its earlier import instead of being added a second time; a
        // missing file keeps its absolute path for the error message.
        const QString name = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
        QElapsedTimer t;
        t.start();
        bar.start(name);
        // Shows the bar at zero before parsing, which reports no progress of its own.
        bar.update(0, 1);
        const server::ImportResult r = server::importSource(name, local);
        // A source that fails to parse never reaches replaceSource, so whatever an earlier import
        // of it stored is kept.
        if (!r.error.isEmpty()) {
            bar.finish(QStringLiteral("%1: %2").arg(name, r.error));
            ++failures;
            continue;
        }
        // The callback carries the store's progress into the same bar the parse started.
        const bool ok = index.replaceSource(
            name, r.kind, r.docs, [&bar](qint64 done, qint64 total) { bar.update(done, total); }, &error);
        if (!ok) {
            bar.finish(QStringLiteral("%1: cannot store: %2").arg(name, error));
            ++failures;
            continue;
        }
        QString summary = QStringLiteral("%1: %2 documents (%3)").arg(name).arg(r.docs.size()).arg(r.kind);
        if (r.skipped > 0)
            summary += QStringLiteral(", %1 records skipped").arg(r.skipped);
        // Milliseconds shown as seconds with one decimal: 1234 ms prints "1.2 s".
        summary += QStringLiteral(", %1 s").arg(double(t.elapsed()) / 1000.0, 0, 'f', 1);
        bar.finish(summary);
    }
    // documentCount is the whole index after this run, not only what this run imported.
    std::fprintf(stderr, "index %s: %lld documents, %.1f s\n", db.toUtf8().constData(),
                 static_cast<long long>(index.documentCount()), double(all.elapsed()) / 1000.0);
    return failures;
}

int runRefresh(const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Imports this machine's Debian package lists (apt's lists; the installed packages when there are none) "
        "and the sample data when the index does not match them: on the first run, after an import that did not "
        "finish, and after the lists changed. Otherwise it does nothing, so the user service runs it before "
        "serving and once a day."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOption({QStringLiteral("db"), QStringLiteral("Index database."), QStringLiteral("FILE"), defaultDatabase()});
    p.addOption({QStringLiteral("lists"), QStringLiteral("Folder of apt's package lists."), QStringLiteral("DIR"),
                 QStringLiteral("/var/lib/apt/lists")});
    // This option's default is the literal path and not LocalSoftwarePaths::system(), which is why
    // addLocalSoftwareOptions is told to leave dpkg-status out.
    p.addOption({ QStringLiteral("dpkg-status"),
        QStringLiteral("The installed packages (imported themselves when there are no lists)."),
        QStringLiteral("FILE"), QStringLiteral("/var/lib/dpkg/status") });
    addLocalSoftwareOptions(p, false);
    p.addOption({QStringLiteral("sample"), QStringLiteral("Sample data imported with the lists (none: empty)."),
                 QStringLiteral("FILE"), defaultSample()});
    p.addOption({QStringLiteral("force"), QStringLiteral("Import even when the index is up to date.")});
    p.process(args);
    if (!p.positionalArguments().isEmpty())
        return fail(QStringLiteral("refresh: takes no file names (see --help)"));

    const QString db = p.value(QStringLiteral("db"));
    const server::LocalSoftwarePaths local = localSoftwarePaths(p);
    // The folders of desktop entries and metainfo go to the plan as one list, beside the lists
    // folder, the status file and the sample.
    const server::RefreshPlan plan
        = server::planRefresh(p.value(QStringLiteral("lists")), p.value(QStringLiteral("dpkg-status")),
            p.value(QStringLiteral("sample")), local.applications + local.metainfo);
    // An empty reason means the index already matches the plan; --force replaces any reason, empty
    // or not, so the import runs and the log says why.
    QString reason = server::refreshReason(db, plan);
    if (p.isSet(QStringLiteral("force")))
        reason = QStringLiteral("asked to");
    if (reason.isEmpty()) {
        std::fprintf(stderr, "refresh %s: up to date\n", qPrintable(db));
        return 0;
    }
    // Checked only after deciding to import: an up-to-date index with nothing to import still
    // exits 0 above.
    if (plan.sources.isEmpty())
        return fail(QStringLiteral("refresh: nothing to import (no package lists, no installed packages, no sample)"));
    std::fprintf(stderr, "refresh %s: importing %lld sources, because %s\n", qPrintable(db),
                 static_cast<long long>(plan.sources.size()), qPrintable(reason));

    QDir().mkpath(QFileInfo(db).absolutePath());
    makeDefaultDataPrivate(db);
    QString error;
    auto index = server::SearchIndex::open(db, server::SearchIndex::Mode::ReadWrite, &error);
    if (!index)
        return fail(QStringLiteral("cannot open %1: %2").arg(db, error));
    // A list that apt no longer keeps (a source removed) takes its packages with it.
    auto canonical = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    };
    // The trailing slash keeps a sibling such as /var/lib/apt/lists-old/x from counting as inside
    // /var/lib/apt/lists.
    const QString listsDir = canonical(p.value(QStringLiteral("lists"))) + QLatin1Char('/');
    const QString status = canonical(p.value(QStringLiteral("dpkg-status")));
    // Only sources that came from apt's lists folder or the status file are candidates; feeds, CSV
    // and other imports are never dropped here. Replacing a source with no documents empties it,
    // and when lists exist the status file is not in packageLists, so its earlier import is
    // emptied as well. A failed drop only warns.
    for (const QString &known : index->sources()) {
        const bool fromPackageManager = known.startsWith(listsDir) || known == status;
        if (fromPackageManager && !plan.packageLists.contains(known) && !index->replaceSource(known, QStringLiteral("debian"), {}, {}, &error))
            qCWarning(lcServer).noquote() << "cannot drop" << known << ":" << error;
    }
    // Runs after the drops, so packages of removed lists are gone before the new lists are stored.
    if (importSources(*index, db, plan.sources, server::readLocalSoftware(local)) != 0) {
        // No marker: the next start tries again, and serves what did import meanwhile.
        return 1;
    }
    // The marker is written last and only after every source imported, so it holds the fingerprint
    // of a complete import.
    const QString markerPath = server::refreshMarkerPath(db);
    QString why;
    if (!platform::saveWholeFile(markerPath, plan.fingerprint, &why))
        return fail(QStringLiteral("cannot write %1: %2").arg(markerPath, why));
    return 0;
}

int runServe(QCoreApplication &app, const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Serves searches from the index (trawlix-server index … builds it). Started by the service manager with a "
        "listening socket (socket activation), it serves that socket; --address and --port are then not used.\n")
        + QLatin1String(kCommands));
    p.addHelpOption();
    p.addVersionOption();
    p.addOption({QStringLiteral("db"), QStringLiteral("Index database."), QStringLiteral("FILE"), defaultDatabase()});
    p.addOption({QStringLiteral("address"), QStringLiteral("Address to listen on."), QStringLiteral("ADDRESS"),
                 QStringLiteral("127.0.0.1")});
    p.addOption({ QStringLiteral("port"),
        QStringLiteral("Port to listen on (default: the one of the user's mirror list, else 8479)."),
        QStringLiteral("PORT"), defaultPort() });
    p.addOption({QStringLiteral("upstream"),
                 QStringLiteral("SearXNG instance that answers web, news and headline searches."),
                 QStringLiteral("URL")});
    p.addOption({QStringLiteral("upstream-timeout"), QStringLiteral("Milliseconds an upstream search may take, to its last byte."),
                 QStringLiteral("MS"), QStringLiteral("8000")});
    p.addOption({QStringLiteral("silence"), QStringLiteral("Close a client that sends nothing for this long."),
                 QStringLiteral("MS"), QStringLiteral("10000")});
    p.addOption({QStringLiteral("deadline"),
                 QStringLiteral("Close a client whose whole request has not arrived this long after connecting."),
                 QStringLiteral("MS"), QStringLiteral("10000")});
    p.addOption({QStringLiteral("max-connections"), QStringLiteral("Open connections at most."),
                 QStringLiteral("N"), QStringLiteral("256")});
    p.addOption({QStringLiteral("max-per-client"), QStringLiteral("Open connections from one client address at most."),
                 QStringLiteral("N"), QStringLiteral("16")});
    p.addOption({QStringLiteral("threads"), QStringLiteral("Query threads (0: on the event loop)."),
                 QStringLiteral("N"), QStringLiteral("8")});
    p.addOption({QStringLiteral("max-results"), QStringLiteral("Results per page at most."), QStringLiteral("N"),
                 QStringLiteral("50")});
    p.addOption({QStringLiteral("no-sources"),
                 QStringLiteral("Serve the index only: no saved pages, bookmarks, history, feeds, address books or "
                                "other sources of the user's.")});
    p.addOption({QStringLiteral("sources-settings"),
                 QStringLiteral("The user's choices about the sources and the web search engine (written by the "
                                "settings window)."),
                 QStringLiteral("FILE"), sourceSettingsPath()});
    p.addOption({QStringLiteral("download-folder"),
                 QStringLiteral("Folder of the pages the downloader saved (default: the downloader's)."),
                 QStringLiteral("DIR")});
    p.addOption({QStringLiteral("sources-poll"), QStringLiteral("Seconds between looks at the sources for changes."),
                 QStringLiteral("S"), QStringLiteral("60")});
    p.process(args);
    if (!p.positionalArguments().isEmpty())
        return fail(QStringLiteral("unknown command %1 (use serve or index)").arg(p.positionalArguments().first()));

    // Rejects text that is not a whole integer as well as values outside [min, max]; *out changes
    // only on success.
    auto number = [&](const QString &name, int min, int max, int *out) {
        bool ok = false;
        const int v = p.value(name).toInt(&ok);
        if (!ok || v < min || v > max)
            return false;
        *out = v;
        return true;
    };
    server::ServiceOptions so;
    so.dbPath = p.value(QStringLiteral("db"));
    server::ServerOptions options;
    int port = 0;
    int pollSeconds = 60;
    // Short-circuits at the first bad value, and the message does not say which option it was;
    // "--threads 65" fails here because the limit is 64.
    if (!number(QStringLiteral("port"), 0, 65535, &port) || !number(QStringLiteral("silence"), 1, 3600000, &options.silenceMs)
        || !number(QStringLiteral("deadline"), 1, 3600000, &options.deadlineMs)
        || !number(QStringLiteral("max-connections"), 1, 100000, &options.maxConnections)
        || !number(QStringLiteral("max-per-client"), 1, 100000, &options.maxPerClient)
        || !number(QStringLiteral("threads"), 0, 64, &so.threads)
        || !number(QStringLiteral("max-results"), 1, 1000, &so.maxResults)
        || !number(QStringLiteral("upstream-timeout"), 1, 600000, &so.upstreamTimeoutMs)
        || !number(QStringLiteral("sources-poll"), 1, 86400, &pollSeconds))
        return fail(QStringLiteral("an option has an unusable number"));
    // number() has bounded the value to 0–65535, so it fits a quint16 unchanged.
    options.port = quint16(port);
    // setAddress parses numeric addresses only; a host name such as localhost is refused here.
    if (!options.address.setAddress(p.value(QStringLiteral("address"))))
        return fail(QStringLiteral("unusable address %1").arg(p.value(QStringLiteral("address"))));
    // Without --upstream, so.upstream stays empty and the settings may supply an engine later.
    if (p.isSet(QStringLiteral("upstream"))) {
        so.upstream = QUrl(p.value(QStringLiteral("upstream")));
        if (!so.upstream.isValid() || (so.upstream.scheme() != QLatin1String("http") && so.upstream.scheme() != QLatin1String("https")))
            return fail(QStringLiteral("the upstream must be an http or https URL"));
    }

    QString activationError;
    // Three outcomes: a handed socket is served; no socket and no error means listening on
    // --address and --port; an error ends the program.
    if (const std::optional<int> handed = server::takeActivationSocket(&activationError))
        options.listeningDescriptor = *handed;
    else if (!activationError.isEmpty())
        return fail(activationError);

    // The service opens the index before the server listens, so no client connects to a server
    // without an index.
    QDir().mkpath(QFileInfo(so.dbPath).absolutePath());
    makeDefaultDataPrivate(so.dbPath);
    server::SearchService service(so);
    QString error;
    if (!service.open(&error))
        return fail(QStringLiteral("cannot open %1: %2").arg(so.dbPath, error));
    server::SearchServer srv(&service, options);
    if (!srv.listen(&error)) {
        // A handed socket makes --address and --port irrelevant, so the message does not name
        // them.
        if (options.listeningDescriptor >= 0)
            return fail(QStringLiteral("cannot serve the socket the service manager handed over: %1").arg(error));
        return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(options.address.toString()).arg(port).arg(error));
    }
    // The user's own pages, feeds, address books and the FAQs of installed packages, kept in the
    // index beside the serving; the web search engine of the settings unless one is named here.
    std::unique_ptr<server::LiveSources> live;
    // Declared outside the if so both live until app.exec() returns and are destroyed only at the
    // end of runServe.
    std::unique_ptr<server::FeedKeeper> feeds;
    if (!p.isSet(QStringLiteral("no-sources"))) {
        server::LiveSourcesOptions lo;
        lo.dbPath = so.dbPath;
        lo.settingsPath = p.value(QStringLiteral("sources-settings"));
        lo.pollSeconds = pollSeconds;
        live = std::make_unique<server::LiveSources>(lo);
        // An empty value makes the finder ask downloaderFolder() each time it runs rather than
        // fixing the folder at startup.
        const QString downloads = p.value(QStringLiteral("download-folder"));
        live->addFinder(std::make_unique<server::SavedPagesFinder>(
            [downloads] { return downloads.isEmpty() ? server::downloaderFolder() : downloads; }));
        live->addFinder(std::make_unique<server::FirefoxFinder>());
        live->addFinder(std::make_unique<server::ChromiumFinder>());
        // An engine named on the command line wins over the settings for the whole run.
        const bool engineFixed = p.isSet(QStringLiteral("upstream"));
        // Refreshes the saved pages folder and the message shown to web searches: empty when the
        // user has pages of their own or any upstream engine, otherwise a hint to add one. lv is a
        // raw pointer to the object live owns, which stays alive for the rest of runServe.
        auto sayWhy = [&service, lv = live.get(), downloads] {
            service.setSavedPagesFolder(downloads.isEmpty() ? server::downloaderFolder() : downloads);
            const bool have = haveOwnPages(lv->report()) || !service.upstream().isEmpty();
            service.setNoSourceMessage(protocol::typeletter::Web,
                have ? QString()
                     : QStringLiteral("Nothing to search yet: no saved pages, no browser "
                                      "history, and no web search engine is set. Add one in "
                                      "Settings."));
        };
        // setUpstream runs before sayWhy so that sayWhy's upstream() check already sees the engine
        // from the new settings.
        QObject::connect(live.get(), &server::LiveSources::settingsChanged, &service,
                         [&service, engineFixed, sayWhy](const SourceSettings &settings) {
                             if (!engineFixed)
                                 service.setUpstream(settingsEngine(settings));
                             sayWhy();
                         });
        // A refresh can change the page counts haveOwnPages reads, so the message is worked out
        // again.
        QObject::connect(live.get(), &server::LiveSources::refreshed, &service, sayWhy);
        // The feeds folder sits beside the database: for
        // ~/.local/share/trawlix/server/index.sqlite it is ~/.local/share/trawlix/server/feeds.
        feeds = std::make_unique<server::FeedKeeper>(live.get(), server::UserPlaces::fromEnvironment(),
                                                     QFileInfo(so.dbPath).absolutePath() + QStringLiteral("/feeds"));
        // Started only after the finders, the connections and the feed keeper are in place, so
        // every signal it emits from then on reaches its handlers.
        live->start();
    }
    // Asks the server for its address and port rather than the options, since a handed socket
    // leaves the options unused.
    qCInfo(lcServer).noquote() << "serving" << so.dbPath << "on" << srv.address().toString() + QLatin1Char(':')
            + QString::number(srv.port()) + (options.listeningDescriptor >= 0 ? QStringLiteral(" (socket activation)") : QString());
    // Serving, polling and feed keeping all happen inside this event loop until the application
    // quits.
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // The index holds the text of the user's documents.
    platform::keepNewFilesPrivate();
    // The umask setting above precedes this and every file the program creates, including the
    // index and its folder.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trawlix-server"));
    QCoreApplication::setApplicationVersion(platform::programVersion());
    // Each line begins with a timestamp, and warnings also carry "warning: ".
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss} %{if-warning}warning: %{endif}%{message}"));
    QStringList args = app.arguments();
    // A command is recognised only as the very first argument and is removed so the parser sees
    // just options and files: "trawlix-server index --db x a.csv" reaches runIndex as "--db x
    // a.csv", while "trawlix-server --db x index" goes to runServe, which rejects "index" as an
    // unknown command.
    if (args.size() > 1 && args.at(1) == QLatin1String("index")) {
        args.removeAt(1);
        return runIndex(args);
    }
    if (args.size() > 1 && args.at(1) == QLatin1String("refresh")) {
        args.removeAt(1);
        return runRefresh(args);
    }
    // Anything else, including no arguments at all, goes to serve.
    if (args.size() > 1 && args.at(1) == QLatin1String("serve"))
        args.removeAt(1);
    return runServe(app, args);
}
