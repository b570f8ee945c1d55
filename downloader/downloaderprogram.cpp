// The downloader as a program: the queue, its window and the hand-off that feeds them.
#include "downloader/downloaderprogram.h"

#include "downloader/cachesitelist.h"
#include "downloader/downloaderlog.h"
#include "downloader/downloadersetup.h"
#include "downloader/downloaderwindow.h"
#include "platform/desktopopen.h"
#include "platform/singleinstance.h"
#include "settings/proxysettings.h"

#include <QDir>
#include <QStandardPaths>

namespace downloader {

DownloaderProgram::Options DownloaderProgram::Options::fromSystem(int parallel)
{
    const DownloaderSetup setup = DownloaderSetup::fromSystem();
    Options options;
    options.cacheSiteFile = setup.cacheSiteFile;
    options.parallel = parallel;
    options.fetch.downloadFolder = setup.downloadFolder;
    options.fetch.proxy = readProxySettings;
    const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
    if (!wget.isEmpty())
        options.fetch.wgetProgram = wget;
    return options;
}

DownloaderProgram::DownloaderProgram(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_queue(new DownloadQueue(options.fetch, this))
{
    m_queue->setMaxParallel(options.parallel);
    m_window = std::make_unique<DownloaderWindow>(*m_queue);
    connect(m_window.get(), &DownloaderWindow::openFolderRequested, this, &DownloaderProgram::openFolder);
    connect(m_window.get(), &DownloaderWindow::openItemRequested, this, &DownloaderProgram::openItem);
}

// The window goes before the queue, whose rows it shows.
DownloaderProgram::~DownloaderProgram()
{
    m_window.reset();
}

void DownloaderProgram::handOff()
{
    const CacheSiteList list = readCacheSiteFile(m_options.cacheSiteFile);
    qCInfo(lcDownloader) << "hand-off from" << m_options.cacheSiteFile << "with" << list.entries.size()
                         << "items";
    // A good list clears the message a bad one left.
    m_window->showMessage(problemText(list.status, QDir::toNativeSeparators(m_options.cacheSiteFile)));
    m_queue->addEntries(list.entries);
    raise();
}

void DownloaderProgram::raise()
{
    m_window->show();
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

void DownloaderProgram::listenForHandOffs(platform::SingleInstance &instance)
{
    connect(&instance, &platform::SingleInstance::messageReceived, this, [this](const QByteArray &line) {
        if (line == handOffLine())
            handOff();
    });
    connect(&instance, &platform::SingleInstance::raiseRequested, this, &DownloaderProgram::raise);
}

void DownloaderProgram::openFolder()
{
    QDir().mkpath(m_options.fetch.downloadFolder);
    open(QUrl::fromLocalFile(m_options.fetch.downloadFolder));
}

void DownloaderProgram::openItem(int index)
{
    const QString page = m_queue->items().value(index).savedPage;
    if (!page.isEmpty())
        open(QUrl::fromLocalFile(page));
}

void DownloaderProgram::open(const QUrl &url)
{
    // An opener that cannot start, or finds no program, would otherwise leave only a line on stderr.
    const auto tell = [this] { m_window->showMessage(noProgramText()); };
    if (m_window->message() == noProgramText())
        m_window->showMessage(QString());
    if (!platform::openInDesktop(url, this, tell))
        tell();
}

bool passToRunningCopy(platform::SingleInstance &instance)
{
    if (instance.sendToRunning(DownloaderProgram::handOffLine()))
        return true;
    if (instance.claim())
        return false;
    // Another copy came up in the meantime and was asked to come to the front; it takes this list too.
    instance.sendToRunning(DownloaderProgram::handOffLine());
    return true;
}

} // namespace downloader
