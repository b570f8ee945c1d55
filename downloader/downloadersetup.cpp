// Where the downloader finds the hand-off and puts the offline copies, from the user's settings.
#include "downloader/downloadersetup.h"

#include "saved/cachesite.h"
#include "settings/moxabelregistry.h"
#include "settings/userinstallation.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace downloader {

std::optional<QString> chosenDownloadFolder(MoxabelRegistry &registry)
{
    const std::optional<QByteArray> value = registry.readStringValue(
        QString::fromLatin1(kDownloadFolderSection), QString::fromLatin1(kDownloadFolderName));
    const QString folder = value ? QFile::decodeName(*value) : QString();
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return std::nullopt;
    return QDir::cleanPath(folder);
}

DownloaderSetup DownloaderSetup::fromSystem()
{
    DownloaderSetup setup;
    setup.downloadFolder = defaultDownloadFolder();
    {
        // Read as the gadget reads it, so both find the same folder.
        MoxabelRegistry registry;
        setup.installDir = readInstallFolder(registry).path;
        if (const std::optional<QString> chosen = chosenDownloadFolder(registry))
            setup.downloadFolder = *chosen;
    }
    setup.cacheSiteFile = cacheSitePath(setup.installDir);
    return setup;
}

QString DownloaderSetup::defaultDownloadFolder()
{
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        downloads = QDir::home().filePath(QStringLiteral("Downloads"));
    return QDir(downloads).filePath(QStringLiteral("Trawlix"));
}

} // namespace downloader
