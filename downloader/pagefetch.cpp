// One item's fetch: a wget child process working in a folder of its own, whose files are moved
// into the download folder only once the page is complete.
#include "downloader/pagefetch.h"
#include "downloader/savedpagerecord.h"

#include "downloader/downloaderlog.h"
#include "downloader/wgetcommand.h"
#include "platform/savefile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace downloader {

namespace {

const QString kIncomplete = QStringLiteral(".incomplete");

bool isPageName(const QString &name)
{
    return name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

} // namespace

PageFetch::PageFetch(const QUrl &url, const Setup &setup, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_setup(setup)
    , m_work(workFolder(setup.downloadFolder, url))
{ }

PageFetch::~PageFetch()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString PageFetch::workFolder(const QString &downloadFolder, const QUrl &url)
{
    const QByteArray key
        = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(downloadFolder).filePath(kIncomplete + QLatin1Char('/') + QString::fromLatin1(key));
}

void PageFetch::start()
{
    if (!m_setup.problem.isEmpty()) {
        // Reported from the event loop, like every other end of a fetch.
        QTimer::singleShot(0, this, [this] {
            conclude({ FetchOutcome::Result::Failed, m_setup.problem, {} });
        });
        return;
    }
    if (!QDir().mkpath(m_work)) {
        QTimer::singleShot(0, this, [this] {
            conclude({ FetchOutcome::Result::Failed, QStringLiteral("the download folder cannot be written"),
                {} });
        });
        return;
    }
    m_process = new QProcess(this);
    m_process->setProgram(m_setup.program);
    m_process->setArguments(wgetArguments());
    m_process->setProcessEnvironment(m_setup.environment);
    m_process->setWorkingDirectory(m_work);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardError, this, &PageFetch::readLog);
    connect(m_process, &QProcess::finished, this, &PageFetch::processFinished);
    connect(m_process, &QProcess::errorOccurred, this, &PageFetch::processError);
    qCDebug(lcDownloader) << "fetching" << m_url.toDisplayString(QUrl::RemovePassword) << "in" << m_work;
    m_process->start();
    m_process->write(wgetInput(m_url));
    m_process->closeWriteChannel();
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
        conclude({ FetchOutcome::Result::Cancelled, {}, {} });
    });
}

void PageFetch::readLog()
{
    m_log.feed(m_process->readAllStandardError());
    emit progressed();
}

void PageFetch::processError(QProcess::ProcessError error)
{
    // Every other error is followed by finished().
    if (error != QProcess::FailedToStart)
        return;
    dropWorkFolder(true);
    if (m_cancelled) {
        conclude({ FetchOutcome::Result::Cancelled, {}, {} });
        return;
    }
    conclude({ FetchOutcome::Result::Failed,
        QStringLiteral("wget, which fetches the pages, could not be started (%1)").arg(m_setup.program),
        {} });
}

void PageFetch::processFinished(int exitCode, QProcess::ExitStatus status)
{
    m_log.feed(m_process->readAllStandardError());
    m_log.finish();
    if (m_cancelled) {
        // A cancelled item leaves nothing, not even its partial files.
        dropWorkFolder(false);
        conclude({ FetchOutcome::Result::Cancelled, {}, {} });
        return;
    }
    if (status == QProcess::CrashExit) {
        conclude({ FetchOutcome::Result::Failed, QStringLiteral("wget stopped unexpectedly"), {} });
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
        conclude({ FetchOutcome::Result::Failed, reason, {} });
        return;
    }
    std::vector<std::unique_ptr<QSaveFile>> updates;
    if (!linkPages(updates)) {
        // The complete files stay in the work folder for the next try.
        conclude({ FetchOutcome::Result::Failed,
            QStringLiteral("the links between the saved pages could not be written"), {} });
        return;
    }
    QString error;
    if (!publishTree(m_work, m_setup.downloadFolder, m_log.pageFile(), &error)) {
        qCWarning(lcDownloader) << "cannot move the offline copy into place:" << error;
        conclude({ FetchOutcome::Result::Failed,
            QStringLiteral("the page could not be put into the download folder"), {} });
        return;
    }
    // Each earlier page is replaced in one step by its whole linked copy.
    for (const std::unique_ptr<QSaveFile> &update : updates) {
        if (!update->commit())
            qCWarning(lcDownloader) << "cannot replace" << update->fileName() << update->errorString();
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
    conclude({ FetchOutcome::Result::Done, {}, page });
}

bool PageFetch::linkPages(std::vector<std::unique_ptr<QSaveFile>> &updates)
{
    const QString pageFile = m_log.pageFile();
    if (pageFile.isEmpty() || !isPageName(pageFile) || !m_setup.savedPages)
        return true;
    const QString finalPage = QDir(m_setup.downloadFolder).filePath(pageFile);
    const SavedPage self { m_url, finalPage };
    QList<SavedPage> earlier;
    for (const SavedPage &page : m_setup.savedPages()) {
        if (page.file != finalPage && pageKey(page.url) != pageKey(m_url) && QFileInfo(page.file).isFile())
            earlier.append(page);
    }
    if (earlier.isEmpty())
        return true;

    for (const SavedPage &page : std::as_const(earlier)) {
        if (!isPageName(page.file))
            continue;
        QFile file(page.file);
        if (!file.open(QIODevice::ReadOnly))
            continue; // gone or unreadable: nothing of it to keep up to date
        const auto linked = linkSavedPages(file.readAll(), page.url, page.file, { self });
        file.close();
        if (!linked)
            continue;
        auto update = std::make_unique<QSaveFile>(page.file);
        if (!update->open(QIODevice::WriteOnly) || update->write(*linked) != linked->size()
            || !update->flush()) {
            qCWarning(lcDownloader) << "cannot write" << page.file << update->errorString();
            update->cancelWriting();
            return false; // the copies not committed are dropped with updates
        }
        updates.push_back(std::move(update));
    }

    // This page last, in its work folder, as it will read from its final place: a failure
    // before leaves it as wget wrote it, for the next try to resume.
    const QString workPage = QDir(m_work).filePath(pageFile);
    QFile own(workPage);
    if (!own.open(QIODevice::ReadOnly)) {
        qCWarning(lcDownloader) << "cannot read" << workPage << own.errorString();
        return false;
    }
    const QByteArray ownHtml = own.readAll();
    own.close();
    if (const auto linked = linkSavedPages(ownHtml, m_url, finalPage, earlier + QList<SavedPage> { self })) {
        QString why;
        if (!platform::saveWholeFile(workPage, *linked, &why)) {
            qCWarning(lcDownloader) << "cannot write" << workPage << why;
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
    emit finished(outcome);
}

void PageFetch::dropWorkFolder(bool onlyWhenEmpty)
{
    QDir work(m_work);
    if (onlyWhenEmpty) {
        QDirIterator files(m_work, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        if (files.hasNext())
            return;
    }
    work.removeRecursively();
    // The hidden parent goes with its last work folder.
    QDir().rmdir(QDir(m_setup.downloadFolder).filePath(kIncomplete));
}

bool PageFetch::publishTree(const QString &from, const QString &to, const QString &lastFile, QString *error)
{
    const QDir source(from);
    QStringList files;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(source.relativeFilePath(it.next()));
    // The page last, so that a page on disk always finds its pictures and style sheets there.
    std::stable_sort(files.begin(), files.end(), [&lastFile](const QString &a, const QString &b) {
        auto rank = [&lastFile](const QString &name) {
            if (!lastFile.isEmpty())
                return name == lastFile ? 1 : 0;
            return isPageName(name) ? 1 : 0;
        };
        return rank(a) < rank(b);
    });
    const QDir target(to);
    for (const QString &relative : files) {
        const QString destination = target.filePath(relative);
        if (!QDir().mkpath(QFileInfo(destination).absolutePath())) {
            if (error)
                *error = QStringLiteral("cannot make the folder of %1").arg(destination);
            return false;
        }
        // rename() replaces an older copy in one step, where a reader never sees no file or half a file.
        const QByteArray src = QFile::encodeName(source.filePath(relative));
        const QByteArray dst = QFile::encodeName(destination);
        if (std::rename(src.constData(), dst.constData()) != 0) {
            if (error)
                *error = QStringLiteral("cannot move %1 to %2: %3")
                             .arg(source.filePath(relative), destination,
                                 QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

} // namespace downloader
