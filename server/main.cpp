// trawlix-server: the search server ("serve", the default) and its indexer ("index").
#include "server/importers.h"
#include "server/progressbar.h"
#include "server/searchindex.h"
#include "server/searchserver.h"
#include "server/searchservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace {

QString defaultDatabase()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/trawlix/index.sqlite");
}

int fail(const QString &message)
{
    std::fprintf(stderr, "trawlix-server: %s\n", message.toUtf8().constData());
    return 1;
}

int runIndex(const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Builds or updates the index from local files: Debian package lists (apt's lists, also compressed, or "
        "dpkg-query -W output in the same \"Field: value\" form), RSS 2.0 and Atom feeds, vCard files and CSV "
        "(type,title,url,description[,platform[,popularity]]). Importing a file again replaces its documents."));
    p.addHelpOption();
    p.addOption({QStringLiteral("db"), QStringLiteral("Index database."), QStringLiteral("FILE"), defaultDatabase()});
    p.addPositionalArgument(QStringLiteral("source"), QStringLiteral("Files to import."), QStringLiteral("SOURCE…"));
    p.process(args);
    const QStringList sources = p.positionalArguments();
    if (sources.isEmpty())
        return fail(QStringLiteral("index: name at least one source file"));

    const QString db = p.value(QStringLiteral("db"));
    QDir().mkpath(QFileInfo(db).absolutePath());
    QString error;
    auto index = server::SearchIndex::open(db, server::SearchIndex::Mode::ReadWrite, &error);
    if (!index)
        return fail(QStringLiteral("cannot open %1: %2").arg(db, error));

    server::ProgressBar bar(stderr, isatty(fileno(stderr)));
    int failures = 0;
    QElapsedTimer all;
    all.start();
    for (const QString &source : sources) {
        const QFileInfo info(source);
        const QString name = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
        QElapsedTimer t;
        t.start();
        bar.start(name);
        bar.update(0, 1);
        const server::ImportResult r = server::importSource(name);
        if (!r.error.isEmpty()) {
            bar.finish(QStringLiteral("%1: %2").arg(name, r.error));
            ++failures;
            continue;
        }
        const bool ok = index->replaceSource(
            name, r.kind, r.docs, [&bar](qint64 done, qint64 total) { bar.update(done, total); }, &error);
        if (!ok) {
            bar.finish(QStringLiteral("%1: cannot store: %2").arg(name, error));
            ++failures;
            continue;
        }
        QString summary = QStringLiteral("%1: %2 documents (%3)").arg(name).arg(r.docs.size()).arg(r.kind);
        if (r.skipped > 0)
            summary += QStringLiteral(", %1 records skipped").arg(r.skipped);
        summary += QStringLiteral(", %1 s").arg(double(t.elapsed()) / 1000.0, 0, 'f', 1);
        bar.finish(summary);
    }
    std::fprintf(stderr, "index %s: %lld documents, %.1f s\n", db.toUtf8().constData(),
                 static_cast<long long>(index->documentCount()), double(all.elapsed()) / 1000.0);
    return failures == 0 ? 0 : 1;
}

int runServe(QCoreApplication &app, const QStringList &args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Serves searches from the index (trawlix-server index … builds it)."));
    p.addHelpOption();
    p.addOption({QStringLiteral("db"), QStringLiteral("Index database."), QStringLiteral("FILE"), defaultDatabase()});
    p.addOption({QStringLiteral("address"), QStringLiteral("Address to listen on."), QStringLiteral("ADDRESS"),
                 QStringLiteral("127.0.0.1")});
    p.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("PORT"),
                 QStringLiteral("8479")});
    p.addOption({QStringLiteral("upstream"),
                 QStringLiteral("SearXNG instance that answers web, news and headline searches."),
                 QStringLiteral("URL")});
    p.addOption({QStringLiteral("upstream-timeout"), QStringLiteral("Milliseconds to wait for the upstream."),
                 QStringLiteral("MS"), QStringLiteral("8000")});
    p.addOption({QStringLiteral("silence"), QStringLiteral("Close a client that sends nothing for this long."),
                 QStringLiteral("MS"), QStringLiteral("10000")});
    p.addOption({QStringLiteral("max-connections"), QStringLiteral("Open connections at most."),
                 QStringLiteral("N"), QStringLiteral("256")});
    p.addOption({QStringLiteral("threads"), QStringLiteral("Query threads (0: on the event loop)."),
                 QStringLiteral("N"), QStringLiteral("8")});
    p.addOption({QStringLiteral("max-results"), QStringLiteral("Results per page at most."), QStringLiteral("N"),
                 QStringLiteral("50")});
    p.process(args);
    if (!p.positionalArguments().isEmpty())
        return fail(QStringLiteral("unknown command %1 (use serve or index)").arg(p.positionalArguments().first()));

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
    if (!number(QStringLiteral("port"), 0, 65535, &port) || !number(QStringLiteral("silence"), 1, 3600000, &options.silenceMs)
        || !number(QStringLiteral("max-connections"), 1, 100000, &options.maxConnections)
        || !number(QStringLiteral("threads"), 0, 64, &so.threads)
        || !number(QStringLiteral("max-results"), 1, 1000, &so.maxResults)
        || !number(QStringLiteral("upstream-timeout"), 1, 600000, &so.upstreamTimeoutMs))
        return fail(QStringLiteral("an option has an unusable number"));
    options.port = quint16(port);
    if (!options.address.setAddress(p.value(QStringLiteral("address"))))
        return fail(QStringLiteral("unusable address %1").arg(p.value(QStringLiteral("address"))));
    if (p.isSet(QStringLiteral("upstream"))) {
        so.upstream = QUrl(p.value(QStringLiteral("upstream")));
        if (!so.upstream.isValid() || (so.upstream.scheme() != QLatin1String("http") && so.upstream.scheme() != QLatin1String("https")))
            return fail(QStringLiteral("the upstream must be an http or https URL"));
    }

    QDir().mkpath(QFileInfo(so.dbPath).absolutePath());
    server::SearchService service(so);
    QString error;
    if (!service.open(&error))
        return fail(QStringLiteral("cannot open %1: %2").arg(so.dbPath, error));
    server::SearchServer srv(&service, options);
    if (!srv.listen(&error))
        return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(options.address.toString()).arg(port).arg(error));
    qCInfo(lcServer).noquote() << "serving" << so.dbPath << "on" << options.address.toString() + QLatin1Char(':')
            + QString::number(srv.port());
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trawlix-server"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss} %{if-warning}warning: %{endif}%{message}"));
    QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == QLatin1String("index")) {
        args.removeAt(1);
        return runIndex(args);
    }
    if (args.size() > 1 && args.at(1) == QLatin1String("serve"))
        args.removeAt(1);
    return runServe(app, args);
}
