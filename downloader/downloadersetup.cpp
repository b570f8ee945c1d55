// Where the downloader finds the hand-off and puts the offline copies, from the user's settings.
#include "downloader/downloadersetup.h"

#include "saved/cachesite.h"
#include "settings/moxabelregistry.h"

#include <QDir>
#include <QStandardPaths>

namespace downloader {

DownloaderSetup DownloaderSetup::fromSystem()
{
    DownloaderSetup setup;
    {
        MoxabelRegistry registry;
        QByteArray dir = registry.readStringValue(QStringLiteral("Machine"), QStringLiteral("InstallDir"))
                             .value_or(QByteArray());
        // The value is read into a NUL-filled buffer, as the gadget reads it.
        if (const qsizetype nul = dir.indexOf('\0'); nul >= 0)
            dir.truncate(nul);
        setup.installDir = QString::fromLocal8Bit(dir);
    }
    setup.cacheSiteFile = cacheSitePath(setup.installDir);
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        downloads = QDir::home().filePath(QStringLiteral("Downloads"));
    setup.downloadFolder = QDir(downloads).filePath(QStringLiteral("Trawlix"));
    return setup;
}

} // namespace downloader
