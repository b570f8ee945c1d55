// The live sources' refresh cycle: find, compare fingerprints, read, replace, report.
#include "server/livesources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QSet>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

namespace {

// inotify watches are a shared, limited resource.
constexpr int kMaxWatched = 4000;

} // namespace

// One refresh's inputs and results. refreshNow fills the inputs from LiveSources' own members, and
// run() works only on these copies on the worker thread. cycleDone then reads report and
// watchPaths back on the object's thread. The shared_ptr keeps the Cycle alive while it moves
// between the two threads.
struct LiveSources::Cycle {
    // In.
    std::vector<std::shared_ptr<SourceFinder>> finders;
    SourceSettings settings;
    SourcesReport previous;
    bool force = false;
    QString dbPath;
    QString reportPath;
    std::shared_ptr<std::atomic<bool>> stop;
    // Out.
    SourcesReport report;
    // Filled from every source found, disabled ones included, and handed to watch() once the cycle
    // ends.
    QStringList watchPaths;

    void run();
    void writeReport();
};

// Stamps the time and writes the whole report. If the write fails, the failure is only logged and
// the cycle goes on with the next source.
void LiveSources::Cycle::writeReport()
{
    report.written = QDateTime::currentDateTimeUtc();
    QString why;
    if (!writeSourcesReport(reportPath, report, &why))
        qCWarning(lcServer).noquote() << "cannot write" << reportPath << ":" << why;
}

void LiveSources::Cycle::run()
{
    LiveSourceList found;
    QSet<QString> ids;
    for (const std::shared_ptr<SourceFinder> &finder : finders) {
        for (std::shared_ptr<LiveSource> &source : finder->find(settings)) {
            // The first finder to claim an id keeps it.
            if (source && !ids.contains(source->id())) {
                ids.insert(source->id());
                found.push_back(std::move(source));
            }
        }
    }
    // Last run's statuses by id, so a source found again keeps its fingerprint, counts and update
    // time. report.sources is rebuilt from the found list only, so a source no finder returns
    // drops out of the report.
    QHash<QString, SourceStatus> before;
    for (const SourceStatus &s : std::as_const(previous.sources))
        before.insert(s.id, s);

    QString error;
    auto index = SearchIndex::open(dbPath, SearchIndex::Mode::ReadWrite, &error);
    if (!index) {
        qCWarning(lcServer).noquote() << "sources: cannot open" << dbPath << ":" << error;
        // Without an index nothing is read or written. The last report stands as it was, and no
        // new report file is written.
        report = previous;
        return;
    }
    QSet<QString> indexed;
    // Which live sources already have documents. A source whose fingerprint matches but is missing
    // here is read anyway (see the skip test below).
    for (const QString &name : index->sources()) {
        if (name.startsWith(QLatin1String("live:")))
            indexed.insert(name);
    }
    // What the index holds of sources gone from the machine, or switched off, leaves it.
    QSet<QString> keep;
    for (const std::shared_ptr<LiveSource> &source : found) {
        if (settings.isEnabled(source->id()))
            keep.insert(liveSourceName(source->id()));
    }
    for (const QString &name : std::as_const(indexed)) {
        if (keep.contains(name))
            continue;
        // mid(5) strips the five characters of "live:" for the log, so "live:abc" logs as "abc".
        if (index->removeSource(name, &error))
            qCInfo(lcServer).noquote() << "sources:" << name.mid(5) << "left the index";
        else
            qCWarning(lcServer).noquote() << "sources: cannot drop" << name << ":" << error;
    }

    // This first write happens before any source is read, so the settings window already lists
    // every source, with done at 0 of total.
    report.refreshing = true;
    report.total = int(found.size());
    report.done = 0;
    for (const std::shared_ptr<LiveSource> &source : found) {
        // A new id gets a default status. The identity fields are then overwritten, because the
        // source may have changed its label or kind.
        SourceStatus s = before.value(source->id());
        s.id = source->id();
        s.label = source->label();
        s.kind = source->kind();
        s.enabled = settings.isEnabled(s.id);
        report.sources += s;
    }
    writeReport();

    // Index i addresses both found and report.sources, since both were filled in the same order
    // above.
    for (size_t i = 0; i < found.size(); ++i) {
        // Checked once per source. A source that is being read still finishes first, and the cycle
        // returns without writing a final report.
        if (stop->load())
            return;
        LiveSource &source = *found[i];
        SourceStatus &s = report.sources[qsizetype(i)];
        const QString name = liveSourceName(s.id);
        watchPaths += source.watchPaths();
        // The status of a switched-off source is emptied. Its cleared fingerprint makes the source
        // be read again as soon as it is switched back on.
        if (!s.enabled) {
            s.counts.clear();
            s.problems.clear();
            s.failure.clear();
            s.fingerprint.clear();
            report.done = int(i) + 1;
            continue;
        }
        // Hex text, so the fingerprint can be stored in the report and compared with the stored
        // value.
        const QString fingerprint = QString::fromLatin1(source.fingerprint().toHex());
        // A source is skipped only if the refresh is not forced, a good read left a fingerprint,
        // that fingerprint is unchanged, and the index still holds the source. An empty stored
        // fingerprint always leads to a read.
        if (!force && !s.fingerprint.isEmpty() && s.fingerprint == fingerprint && indexed.contains(name)) {
            report.done = int(i) + 1;
            continue;
        }
        QElapsedTimer t;
        t.start();
        const SourceRead read = source.read();
        // On failure the index keeps the old documents. The fingerprint is not updated, so the
        // next poll tries again.
        if (!read.failure.isEmpty()) {
            // Said once per reason, not at every poll.
            if (read.failure != s.failure)
                qCWarning(lcServer).noquote() << "sources:" << s.label << "skipped:" << read.failure;
            s.failure = read.failure;
        } else if (!index->replaceSource(name, s.kind, read.docs, {}, &error)) {
            qCWarning(lcServer).noquote() << "sources: cannot store" << s.label << ":" << error;
            // The stored fingerprint stays as it was, so this source is read again at the next
            // cycle.
            s.failure = QStringLiteral("the index could not be written");
        } else {
            s.failure.clear();
            s.counts = read.counts;
            s.problems = read.problems;
            s.updated = QDateTime::currentDateTimeUtc();
            s.fingerprint = fingerprint;
            qCInfo(lcServer).noquote()
                << "sources:" << sourceSummary(s) << QStringLiteral("(%1 ms)").arg(t.elapsed());
        }
        report.done = int(i) + 1;
        // Written after each read, but not after a skip, so the window can show progress while a
        // slow source is read.
        writeReport();
    }
    report.refreshing = false;
    writeReport();
}

LiveSources::LiveSources(const LiveSourcesOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_stop(std::make_shared<std::atomic<bool>>(false))
{
    if (m_options.settingsPath.isEmpty())
        m_options.settingsPath = sourceSettingsPath();
    if (m_options.reportPath.isEmpty())
        m_options.reportPath = sourcesReportPathFor(m_options.dbPath);
    m_worker.setMaxThreadCount(1);
    // qMax keeps the poll at least one second apart: a pollSeconds of 0 gives 1000 ms.
    m_poll.setInterval(qMax(1, m_options.pollSeconds) * 1000);
    // The settings are looked at too: a change notification can be missed (a watch that could
    // not be set, a file replaced while the folder was being watched anew).
    connect(&m_poll, &QTimer::timeout, this, &LiveSources::settle);
    // Every change notification restarts this single-shot timer. A burst of changes that arrive
    // less than settleMs apart therefore leads to a single settle().
    m_settle.setSingleShot(true);
    m_settle.setInterval(m_options.settleMs);
    connect(&m_settle, &QTimer::timeout, this, &LiveSources::settle);
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_settle.start(); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
    // What an earlier run found keeps its fingerprints: an unchanged source is not read again.
    m_report = readSourcesReport(m_options.reportPath);
    // A run that was stopped in the middle of a cycle leaves a report file that still says
    // refreshing.
    m_report.refreshing = false;
}

LiveSources::~LiveSources()
{
    // Tells a running cycle to return at its next source. waitForDone then blocks until that
    // cycle, and the read it may be in, has finished.
    m_stop->store(true);
    m_worker.waitForDone();
}

void LiveSources::addFinder(std::unique_ptr<SourceFinder> finder)
{
    // Made shared so that each Cycle can copy the list, while the finders stay alive for as long
    // as any worker task uses them.
    m_finders.push_back(std::shared_ptr<SourceFinder>(std::move(finder)));
}

void LiveSources::start()
{
    // Watched from the start, so that the first settings the window writes are seen.
    QDir().mkpath(QFileInfo(m_options.settingsPath).absolutePath());
    // announce is true, so settingsChanged is emitted even though there is nothing to compare
    // against yet.
    readSettings(true);
    m_poll.start();
    refreshNow();
}

void LiveSources::readSettings(bool announce)
{
    QString why;
    // If the read reports a problem, it is logged and whatever readSourceSettings returned is
    // still taken as the settings.
    const SourceSettings s = readSourceSettings(m_options.settingsPath, &why);
    if (!why.isEmpty())
        qCWarning(lcServer).noquote() << "cannot read" << m_options.settingsPath << ":" << why;
    const bool changed = !(s == m_settings);
    m_settings = s;
    if (announce || changed)
        emit settingsChanged(m_settings);
}

void LiveSources::settle()
{
    // The window asks for a full refresh by changing refreshRequested. A different value after
    // reading therefore means the refresh is forced, while a plain file change or a poll is not
    // forced.
    const QString asked = m_settings.refreshRequested;
    readSettings(false);
    refreshNow(m_settings.refreshRequested != asked);
}

void LiveSources::refreshNow(bool force)
{
    // A request that arrives while a cycle runs is kept as a single pending one. force is ORed in,
    // so a forced request is never lost when plain requests follow it.
    if (m_running) {
        m_pending = true;
        m_pendingForce = m_pendingForce || force;
        return;
    }
    m_running = true;
    auto cycle = std::make_shared<Cycle>();
    cycle->finders = m_finders;
    cycle->settings = m_settings;
    cycle->previous = m_report;
    cycle->force = force;
    cycle->dbPath = m_options.dbPath;
    cycle->reportPath = m_options.reportPath;
    cycle->stop = m_stop;
    m_worker.start([this, cycle] {
        cycle->run();
        // Queued back to the object's thread, so m_running, m_report and the watcher are only
        // touched there.
        QMetaObject::invokeMethod(
            this, [this, cycle] { cycleDone(cycle); }, Qt::QueuedConnection);
    });
}

void LiveSources::cycleDone(const std::shared_ptr<Cycle> &cycle)
{
    // Cleared before the pending refresh below, or that refreshNow would only mark itself pending
    // again.
    m_running = false;
    m_report = cycle->report;
    QStringList paths = cycle->watchPaths;
    // The settings are replaced by a rename: the folder tells of it.
    paths << m_options.settingsPath << QFileInfo(m_options.settingsPath).absolutePath();
    watch(paths);
    emit refreshed();
    if (m_pending) {
        const bool force = m_pendingForce;
        m_pending = false;
        m_pendingForce = false;
        refreshNow(force);
    }
}

// Changes the watcher only by the difference between the wanted paths and those it already
// watches. Watches that are still wanted are kept, not set up again.
void LiveSources::watch(const QStringList &paths)
{
    QSet<QString> wanted;
    for (const QString &p : paths) {
        // Stops at kMaxWatched distinct paths. Any path after that, including the settings paths
        // appended last, goes unwatched and is only polled.
        if (wanted.size() >= kMaxWatched)
            break;
        // Paths that do not exist are left out, since QFileSystemWatcher cannot watch them.
        if (QFileInfo::exists(p))
            wanted.insert(p);
    }
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    const QSet<QString> old(watched.cbegin(), watched.cend());
    QStringList gone;
    for (const QString &p : old) {
        if (!wanted.contains(p))
            gone += p;
    }
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    QStringList added;
    for (const QString &p : std::as_const(wanted)) {
        if (!old.contains(p))
            added += p;
    }
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

} // namespace server
