// A throw-away user for the downloader: the gadget's installation and settings (GadgetTestEnv),
// a home, a download folder named the XDG way, a runtime folder for the instance socket, and the
// hand-off written by the gadget's own writer.
#pragma once

#include "saved/cachesite.h"
#include "support/gadgettestenv.h"

#include <QDirIterator>
#include <QStringList>
#include <sys/stat.h>

class DownloaderTestEnv : public GadgetTestEnv
{
public:
    DownloaderTestEnv()
    {
        qputenv("HOME", QFile::encodeName(filePath("home")));
        QDir().mkpath(filePath("home"));
        const QString run = filePath("run");
        QDir().mkpath(run);
        ::chmod(QFile::encodeName(run).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        qputenv("XDG_DOWNLOAD_DIR", QFile::encodeName(downloads()));
        // Qt reads the download folder from the desktop's user-dirs file.
        writeFile(filePath("config/user-dirs.dirs"),
            "XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads()) + "\"\n");
        QDir().mkpath(install() + "/Delivery/User");
    }

    QString downloads() const { return filePath("downloads"); }
    QString trawlix() const { return downloads() + "/Trawlix"; }
    QString cacheSiteFile() const { return cacheSitePath(install()); }

    // The hand-off as the gadget writes it for these checked addresses.
    void handOff(const QList<QByteArray> &urls) const
    {
        QList<CacheSiteRow> rows;
        for (const QByteArray &url : urls)
            rows.append({ QString::fromLatin1(url), true });
        QVERIFY(writeCacheSiteFile(cacheSiteFile(), rows));
    }

    // Every file below the download folder, hidden ones too, relative to it.
    QStringList downloadedFiles() const
    {
        QStringList files;
        QDirIterator it(downloads(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir(downloads()).relativeFilePath(it.next());
            // The note of the saved pages' addresses, for the search server, is not a page's file.
            if (!file.endsWith(QLatin1String("/.saved-pages.tsv")))
                files.append(file);
        }
        files.sort();
        return files;
    }
};
