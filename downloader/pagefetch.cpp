// One item's fetch: a wget child process working in a folder of its own, whose files are moved
// into the download folder only once the page is complete.
#include "downloader/pagefetch.h"
#include "downloader/savedpagerecord.h"

#include "downloader/downloaderlog.h"
#include "downloader/wgetcommand.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace downloader {

namespace {

const QString kIncomplete = QStringLiteral(".incomplete");
const QString kShownRoot = QStringLiteral("Trawlix");
constexpr int kWatchMs = 250;

// "100 MB" rather than "100.0 MB" for the round sizes of the caps.
QString capText(qint64 bytes)
{
    constexpr qint64 mb = 1024 * 1024;
    return bytes % mb == 0 ? QStringLiteral("%1 MB").arg(bytes / mb) : QStringLiteral("%1 bytes").arg(bytes);
}

bool isPageName(const QString &name)
{
    return name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

QString folderOf(const QString &relative)
{
    return relative.section(QLatin1Char('/'), 0, -2);
}

QString nameOf(const QString &relative)
{
    return relative.section(QLatin1Char('/'), -1);
}

} // namespace

PageFetch::PageFetch(const QUrl &url, const Setup &setup, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_setup(setup)
{ }

PageFetch::~PageFetch()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    // The next try makes a fresh work folder: one left here would only take room.
    if (!m_concluded)
        dropWorkFolder(false);
}

void PageFetch::discardWorkFolder(const QString &downloadFolder, const QString &name)
{
    if (name.isEmpty())
        return;
    const FolderHandle root = openDownloadFolder(downloadFolder, false, nullptr);
    if (!root.isOpen())
        return;
    const FolderHandle incomplete = openFolderBelow(root.fd(), kIncomplete, false, kShownRoot, nullptr);
    if (!incomplete.isOpen())
        return;
    removeTree(incomplete.fd(), name);
    ::unlinkat(root.fd(), QFile::encodeName(kIncomplete).constData(), AT_REMOVEDIR);
}

bool PageFetch::openWorkFolder(FolderProblem *problem)
{
    m_root = openDownloadFolder(m_setup.downloadFolder, true, problem);
    if (!m_root.isOpen())
        return false;
    m_incomplete = openFolderBelow(m_root.fd(), kIncomplete, true, kShownRoot, problem);
    if (!m_incomplete.isOpen())
        return false;
    // Another account's folder could be emptied or swapped under the fetch.
    if (!ownedByUser(m_incomplete.fd())) {
        *problem = { FolderProblem::Kind::Foreign,
            QStringLiteral("%1/%2 belongs to another user; nothing is saved through it")
                .arg(kShownRoot, kIncomplete) };
        return false;
    }
    ::fchmod(m_incomplete.fd(), 0700);
    const qint64 free = freeBytes(m_incomplete.fd());
    if (free >= 0 && free < kMinFreeBytes) {
        *problem = { FolderProblem::Kind::Write, diskFullText() };
        return false;
    }
    // A retry goes on where its last try stopped, in the folder that try made.
    if (!m_setup.resumeFolder.isEmpty() && !m_setup.resumeFolder.contains(QLatin1Char('/'))) {
        FolderHandle earlier
            = openFolderBelow(m_incomplete.fd(), m_setup.resumeFolder, false, QString(), nullptr);
        struct stat st {
        };
        if (earlier.isOpen() && ::fstat(earlier.fd(), &st) == 0 && st.st_uid == ::geteuid()
            && !(st.st_mode & 077)) {
            m_work = std::move(earlier);
            m_workName = m_setup.resumeFolder;
            return true;
        }
    }
    m_work = makeFreshFolder(m_incomplete.fd(), QStringLiteral("fetch-"), &m_workName, problem);
    return m_work.isOpen();
}

void PageFetch::start()
{
    if (!m_setup.problem.isEmpty()) {
        fail(m_setup.problem);
        return;
    }
    FolderProblem problem;
    if (!openWorkFolder(&problem)) {
        fail(problem.text);
        return;
    }
    // wget's own file limit stops a single file at the page cap even before its log is read; a
    // lower limit the downloader was started with stays.
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t cap = rlim_t(m_setup.maxBytes) + 1;
    m_ownFileLimit = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > cap;
    const rlim_t fileLimit = m_ownFileLimit ? cap : limit.rlim_cur;

    m_process = new QProcess(this);
    m_process->setProgram(m_setup.program);
    m_process->setArguments(wgetArguments());
    m_process->setProcessEnvironment(m_setup.environment);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    const int work = m_work.fd();
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([work, parent, fileLimit] {
        // wget ends with the downloader, however the downloader ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
        // The folder as opened, not its name, which another account could swap for a link.
        if (::fchdir(work) != 0)
            ::_exit(1);
        // A file past its limit is a write error wget reports, not a signal that ends it unheard.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit own {};
        ::getrlimit(RLIMIT_FSIZE, &own);
        own.rlim_cur = fileLimit;
        ::setrlimit(RLIMIT_FSIZE, &own);
    });
    connect(m_process, &QProcess::readyReadStandardError, this, &PageFetch::readLog);
    connect(m_process, &QProcess::finished, this, &PageFetch::processFinished);
    connect(m_process, &QProcess::errorOccurred, this, &PageFetch::processError);
    m_watch = new QTimer(this);
    m_watch->setInterval(kWatchMs);
    connect(m_watch, &QTimer::timeout, this, &PageFetch::watch);
    m_watch->start();
    qCDebug(lcDownloader) << "fetching" << m_url.toDisplayString(QUrl::RemovePassword) << "in" << m_workName;
    m_process->start();
    m_process->write(wgetInput(m_url));
    m_process->closeWriteChannel();
}

void PageFetch::fail(const QString &reason)
{
    // Reported from the event loop, like every other end of a fetch.
    QTimer::singleShot(0, this, [this, reason] {
        dropWorkFolder(true);
        conclude({ FetchOutcome::Result::Failed, reason, {}, {} });
    });
}

void PageFetch::cancel()
{
    if (m_concluded || m_cancelled)
        return;
    m_cancelled = true;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill(); // finished() follows and concludes
        return;
    }
    QTimer::singleShot(0, this, [this] {
        dropWorkFolder(false);
        conclude({ FetchOutcome::Result::Cancelled, {}, {}, {} });
    });
}

void PageFetch::readLog()
{
    m_log.feed(m_process->readAllStandardError());
    if (const QString cap = overCap(m_log.bytesReceived(), m_log.filesSaved()); !cap.isEmpty())
        stopFetch(cap);
    emit progressed();
}

QString PageFetch::overCap(qint64 bytes, int files) const
{
    if (bytes > m_setup.maxBytes)
        return QStringLiteral("the page and its files come to more than %1; nothing of it is kept")
            .arg(capText(m_setup.maxBytes));
    if (files > m_setup.maxFiles)
        return QStringLiteral("the page needs more than %1 files; nothing of it is kept")
            .arg(QLocale(QLocale::English).toString(m_setup.maxFiles));
    return {};
}

void PageFetch::watch()
{
    if (!m_process || m_process->state() == QProcess::NotRunning || !m_stopReason.isEmpty())
        return;
    const qint64 free = freeBytes(m_work.fd());
    if (free >= 0 && free < kMinFreeBytes) {
        stopFetch(diskFullText());
        return;
    }
    qint64 bytes = 0;
    const int files = int(filesBelow(m_work.fd(), &bytes).size());
    if (const QString cap = overCap(bytes, files); !cap.isEmpty())
        stopFetch(cap);
}

void PageFetch::stopFetch(const QString &reason)
{
    if (!m_stopReason.isEmpty() || m_cancelled || !m_process || m_process->state() == QProcess::NotRunning)
        return;
    qCInfo(lcDownloader) << "stopping" << m_url.toDisplayString(QUrl::RemovePassword) << ":" << reason;
    m_stopReason = reason;
    m_process->kill(); // finished() follows and concludes
}

void PageFetch::processError(QProcess::ProcessError error)
{
    // Every other error is followed by finished().
    if (error != QProcess::FailedToStart)
        return;
    if (m_watch)
        m_watch->stop();
    dropWorkFolder(true);
    if (m_cancelled) {
        conclude({ FetchOutcome::Result::Cancelled, {}, {}, {} });
        return;
    }
    conclude({ FetchOutcome::Result::Failed,
        QStringLiteral("wget, which fetches the pages, could not be started (%1)").arg(m_setup.program), {},
        {} });
}

void PageFetch::processFinished(int exitCode, QProcess::ExitStatus status)
{
    m_watch->stop();
    m_log.feed(m_process->readAllStandardError());
    m_log.finish();
    if (m_cancelled) {
        // A cancelled item leaves nothing, not even its partial files.
        dropWorkFolder(false);
        conclude({ FetchOutcome::Result::Cancelled, {}, {}, {} });
        return;
    }
    if (!m_stopReason.isEmpty()) {
        dropWorkFolder(false);
        conclude({ FetchOutcome::Result::Failed, m_stopReason, {}, {} });
        return;
    }
    if (status == QProcess::CrashExit) {
        conclude(
            { FetchOutcome::Result::Failed, QStringLiteral("wget stopped unexpectedly"), {}, m_workName });
        return;
    }
    // A file wget could not write leaves the page cut short, however much of it came.
    if (m_log.writeFailed() || exitCode == 3) {
        dropWorkFolder(false);
        const QString reason
            = m_log.fileTooLarge() && m_ownFileLimit ? overCap(m_setup.maxBytes + 1, 0) : cannotWriteText();
        conclude({ FetchOutcome::Result::Failed, reason, {}, {} });
        return;
    }
    // A picture the page names may be gone while the page itself came: the page is saved.
    if (!m_log.pageSaved()) {
        QString reason = m_log.failure();
        if (reason.isEmpty())
            reason = WgetLog::exitStatusText(exitCode);
        if (reason.isEmpty())
            reason = QStringLiteral("wget saved no page");
        // Partial files stay for the next try to resume.
        dropWorkFolder(true);
        conclude({ FetchOutcome::Result::Failed, reason, {}, m_work.isOpen() ? m_workName : QString() });
        return;
    }
    qint64 bytes = 0;
    const int files = int(filesBelow(m_work.fd(), &bytes).size());
    if (const QString cap = overCap(bytes, files); !cap.isEmpty()) {
        dropWorkFolder(false);
        conclude({ FetchOutcome::Result::Failed, cap, {}, {} });
        return;
    }
    std::vector<PendingFile> updates;
    FolderProblem problem;
    if (!linkPages(updates, &problem)) {
        // The complete files stay in the work folder for the next try.
        conclude({ FetchOutcome::Result::Failed, problem.text, {}, m_workName });
        return;
    }
    if (!publishTree(m_work.fd(), m_root.fd(), m_log.pageFile(), &problem)) {
        qCWarning(lcDownloader) << "cannot move the offline copy into place:" << problem.text;
        conclude({ FetchOutcome::Result::Failed, problem.text, {}, m_workName });
        return;
    }
    // Each earlier page is replaced in one step by its whole linked copy.
    for (PendingFile &update : updates) {
        FolderProblem missed;
        if (!update.commit(&missed))
            qCWarning(lcDownloader) << "cannot replace a saved page:" << missed.text;
    }
    dropWorkFolder(false);
    const QString page
        = m_log.pageFile().isEmpty() ? QString() : QDir(m_setup.downloadFolder).filePath(m_log.pageFile());
    // The search server shows the address the copy came from.
    if (!page.isEmpty()) {
        QString why;
        const QString relative = QDir(m_setup.downloadFolder).relativeFilePath(page);
        if (!recordSavedPage(m_setup.downloadFolder, { relative, m_url, QDateTime::currentDateTimeUtc() }, &why))
            qCWarning(lcDownloader) << "cannot note the saved page's address:" << why;
    }
    conclude({ FetchOutcome::Result::Done, {}, page, {} });
}

bool PageFetch::linkPages(std::vector<PendingFile> &updates, FolderProblem *problem)
{
    const QString pageFile = m_log.pageFile();
    if (pageFile.isEmpty() || !isPageName(pageFile) || !m_setup.savedPages)
        return true;
    const QDir downloads(m_setup.downloadFolder);
    const QString finalPage = downloads.filePath(pageFile);
    const SavedPage self { m_url, finalPage };
    QList<SavedPage> earlier;
    QList<QByteArray> earlierHtml;
    for (const SavedPage &page : m_setup.savedPages()) {
        const QString relative = downloads.relativeFilePath(page.file);
        if (page.file == finalPage || pageKey(page.url) == pageKey(m_url)
            || relative.startsWith(QLatin1String("..")))
            continue;
        // Read without following a link: a page swapped for one is no longer the page saved.
        bool ok = false;
        const QByteArray html = readFileBelow(m_root.fd(), relative, &ok);
        if (!ok)
            continue;
        earlier.append(page);
        earlierHtml.append(html);
    }
    if (earlier.isEmpty())
        return true;

    for (qsizetype i = 0; i < earlier.size(); ++i) {
        const SavedPage &page = earlier.at(i);
        if (!isPageName(page.file))
            continue;
        const auto linked = linkSavedPages(earlierHtml.at(i), page.url, page.file, { self });
        if (!linked)
            continue;
        const QString relative = downloads.relativeFilePath(page.file);
        PendingFile update;
        if (!update.write(m_root.fd(), relative, *linked, kShownRoot + QLatin1Char('/') + folderOf(relative),
                problem)) {
            qCWarning(lcDownloader) << "cannot write" << page.file << problem->text;
            return false; // the copies not committed are dropped with updates
        }
        updates.push_back(std::move(update));
    }

    // This page last, in its work folder, as it will read from its final place: a failure
    // before leaves it as wget wrote it, for the next try to resume.
    bool ok = false;
    const QByteArray ownHtml = readFileBelow(m_work.fd(), pageFile, &ok);
    if (!ok) {
        *problem = { FolderProblem::Kind::Other, QStringLiteral("the saved page could not be read back") };
        return false;
    }
    if (const auto linked = linkSavedPages(ownHtml, m_url, finalPage, earlier + QList<SavedPage> { self })) {
        PendingFile own;
        if (!own.write(m_work.fd(), pageFile, *linked, kShownRoot + QLatin1Char('/') + kIncomplete, problem)
            || !own.commit(problem)) {
            qCWarning(lcDownloader) << "cannot write" << pageFile << problem->text;
            return false;
        }
    }
    return true;
}

void PageFetch::conclude(const FetchOutcome &outcome)
{
    if (m_concluded)
        return;
    m_concluded = true;
    if (m_watch)
        m_watch->stop();
    emit finished(outcome);
}

void PageFetch::dropWorkFolder(bool onlyWhenEmpty)
{
    if (!m_root.isOpen())
        return;
    if (m_work.isOpen()) {
        if (onlyWhenEmpty && !filesBelow(m_work.fd(), nullptr).isEmpty())
            return;
        m_work = FolderHandle();
        removeTree(m_incomplete.fd(), m_workName);
    }
    // The hidden parent goes with its last work folder.
    ::unlinkat(m_root.fd(), QFile::encodeName(kIncomplete).constData(), AT_REMOVEDIR);
}

bool PageFetch::publishTree(int from, int to, const QString &lastFile, FolderProblem *problem)
{
    QStringList files = filesBelow(from, nullptr);
    // The page last, so that a page on disk always finds its pictures and style sheets there.
    std::stable_sort(files.begin(), files.end(), [&lastFile](const QString &a, const QString &b) {
        auto rank = [&lastFile](const QString &name) {
            if (!lastFile.isEmpty())
                return name == lastFile ? 1 : 0;
            return isPageName(name) ? 1 : 0;
        };
        return rank(a) < rank(b);
    });
    // Every folder first: one that turns out to be a link stops the page before any file moves.
    std::map<QString, FolderHandle> sources;
    std::map<QString, FolderHandle> targets;
    for (const QString &relative : std::as_const(files)) {
        const QString folder = folderOf(relative);
        if (targets.count(folder))
            continue;
        FolderHandle target = openFolderBelow(to, folder, true, kShownRoot, problem);
        if (!target.isOpen())
            return false;
        FolderHandle source
            = openFolderBelow(from, folder, false, kShownRoot + QLatin1Char('/') + kIncomplete, problem);
        if (!source.isOpen())
            return false;
        targets.emplace(folder, std::move(target));
        sources.emplace(folder, std::move(source));
    }
    for (const QString &relative : std::as_const(files)) {
        const QString folder = folderOf(relative);
        const QByteArray name = QFile::encodeName(nameOf(relative));
        // rename() replaces an older copy in one step, where a reader never sees no file or half a
        // file; a link in the file's place is replaced, not followed.
        if (::renameat(sources.at(folder).fd(), name.constData(), targets.at(folder).fd(), name.constData())
            != 0) {
            const int error = errno;
            *problem
                = (error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES || error == EPERM)
                ? FolderProblem { FolderProblem::Kind::Write, cannotWriteText() }
                : FolderProblem { FolderProblem::Kind::Other,
                      QStringLiteral("the page could not be put into the download folder (%1)")
                          .arg(QString::fromLocal8Bit(std::strerror(error))) };
            return false;
        }
    }
    return true;
}

} // namespace downloader
