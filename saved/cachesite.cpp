// The cache-site file that hands the check-marked results to the downloader.
#include "saved/cachesite.h"

#include "platform/paths.h"
#include "platform/savefile.h"
#include "saved/savedlog.h"

#include <QFile>

namespace {

QByteArray trimmedBlanks(const QByteArray &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from) == ' ')
        ++from;
    while (to > from && s.at(to - 1) == ' ')
        --to;
    return s.mid(from, to - from);
}

} // namespace

QString cacheSitePath(const QString &installDir)
{
    return platform::dataPath(installDir, QStringLiteral("\\Delivery\\User\\search.htm"));
}

bool writeCacheSiteFile(const QString &path, const QList<CacheSiteRow> &rows)
{
    if (rows.isEmpty())
        return false;

    QByteArray data = "<cachesite name=\"Search\">\r\n";
    for (const CacheSiteRow &row : rows) {
        if (!row.checked)
            continue;
        // A URL from a page may hold a lone LF (it is part of a page line); in this file it would
        // split the item, so line breaks are dropped.
        QByteArray url = row.url.toLocal8Bit();
        url.replace('\r', QByteArray()).replace('\n', QByteArray());
        data += "    <cacheitem href=" + trimmedBlanks(url) + ">\r\n";
    }
    data += "</cachesite>";

    QFile::remove(path);
    QString why;
    if (!platform::saveWholeFile(path, data, &why)) {
        qCWarning(lcSaved) << "cannot write cache-site file" << path << why;
        return false;
    }
    return true;
}
