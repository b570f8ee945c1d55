// Reading a results page to show from disk.
#include "results/pageload.h"

#include "platform/paths.h"
#include "results/resultslog.h"
#include "saved/checkfile.h"
#include "saved/savedsearchstore.h"

#include <QFile>
#include <QImageReader>

// A name of exactly "results" is parsed as the current search: no header is read, and an image row
// gets the placeholder text. Any other name is parsed as a saved search.
PageLoad::PageLoad(const QString &dataFolder, const QString &name, bool stocks)
    : m_dataFolder(dataFolder)
    , m_name(name)
    , m_current(name == QLatin1String("results"))
{
    // An empty data folder, or a name for which the store gives no path, leaves the page Failed
    // without touching the disk. Its failure text then stays empty in the log line.
    const QString path = dataFolder.isEmpty() ? QString() : SavedSearchStore(dataFolder).pagePath(name);
    if (path.isEmpty()) {
        m_page.status = PageStatus::Failed;
    } else {
        m_page = readResultsPage(path, m_current ? PageKind::CurrentSearch : PageKind::SavedSearch, stocks);
    }
    if (m_page.status == PageStatus::Failed)
        qCInfo(lcResults) << "results page not read:" << name << m_page.failure;
}

QImage PageLoad::savedAdvertisement() const
{
    return readAdvertisement(SavedSearchStore(m_dataFolder).adImagePath(m_name));
}

// nullopt when the store gives no check file path for this name. Otherwise readCheckFile reads it,
// given the number of rows on display.
std::optional<QList<qint32>> PageLoad::savedChecks(int rowCount) const
{
    const QString path = SavedSearchStore(m_dataFolder).checkFilePath(m_name);
    if (path.isEmpty())
        return std::nullopt;
    return readCheckFile(path, rowCount);
}

QString PageLoad::currentAdFile() const
{
    // Always below the current search's folder, whatever name this load was made with.
    return platform::dataPath(m_dataFolder, QStringLiteral("\\Searches\\results\\ad.gif"));
}

QImage readAdvertisement(const QString &fileName)
{
    QFile file(fileName);
    QImage image;
    QString why;
    if (file.open(QIODevice::ReadOnly)) {
        QImageReader reader(&file, QByteArrayLiteral("gif"));
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
        why = reader.errorString();
    } else {
        why = file.errorString();
    }
    // A failed open and a failed decode both end here with a null image, logged with their reason.
    if (image.isNull())
        qCInfo(lcResults) << "advertisement not shown:" << fileName << why;
    return image;
}
