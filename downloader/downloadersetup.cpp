// Where the downloader finds the hand-off and puts the offline copies, from the user's settings.
#include "downloader/downloadersetup.h"

#include "saved/cachesite.h"
#include "settings/moxabelregistry.h"
#include "settings/userinstallation.h"

#include <QDir>
#include <QStandardPaths>

namespace downloader {

DownloaderSetup DownloaderSetup::fromSystem()
{
    DownloaderSetup setup;
    {
        // Read as the gadget reads it, so both find the same folder.
        MoxabelRegistry registry;
        setup.installDir = readInstallFolder(registry).path;
    }
    setup.cacheSiteFile = cacheSitePath(setup.installDir);
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        downloads = QDir::home().filePath(QStringLiteral("Downloads"));
    setup.downloadFolder = QDir(downloads).filePath(QStringLiteral("Trawlix"));
    return setup;
}

} // namespace downloader
