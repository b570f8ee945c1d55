// The cache-site file that hands the check-marked results to the downloader.
#pragma once

#include <QList>
#include <QString>

// One results-grid row as the hand-off sees it.
struct CacheSiteRow {
    QString url;
    bool checked = false;
};

// install folder + "\Delivery\User\search.htm", where the downloader looks for the list.
QString cacheSitePath(const QString &installDir);

// Writes the list of the checked rows' URLs, replacing the file. Nothing is written for a grid
// without rows; false also when the file cannot be written (the downloader is started anyway).
bool writeCacheSiteFile(const QString &path, const QList<CacheSiteRow> &rows);
