// What to import and whether the index is up to date with it.
#include "server/refresh.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace server {

namespace {

QByteArray fingerprintLine(const QFileInfo &info)
{
    // apt dates a list by the server's Last-Modified, which can lie before our last import; the
    // change time is set when apt moves the new list into place.
    return QFile::encodeName(info.absoluteFilePath()) + ' ' + QByteArray::number(info.size()) + ' '
        + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' '
        + QByteArray::number(info.metadataChangeTime().toMSecsSinceEpoch()) + '\n';
}

} // namespace

QByteArray indexFormatLine()
{
    // Raised whenever the import makes different documents of the same lists.
    return QByteArrayLiteral("index format 2\n");
}

RefreshPlan planRefresh(const QString &listsDir, const QString &dpkgStatus, const QString &sample,
    const QStringList &localFolders)
{
    RefreshPlan plan;
    const QDir lists(listsDir);
    const QFileInfoList found = lists.entryInfoList(
        { QStringLiteral("*_Packages"), QStringLiteral("*_Packages.*") }, QDir::Files, QDir::Name);
    // Canonical names, as the index keeps its sources.
    for (const QFileInfo &info : found)
        plan.packageLists << info.canonicalFilePath();
    if (plan.packageLists.isEmpty() && QFileInfo(dpkgStatus).isFile())
        plan.packageLists << QFileInfo(dpkgStatus).canonicalFilePath();
    plan.sources = plan.packageLists;
    if (!sample.isEmpty() && QFileInfo(sample).isFile())
        plan.sources << QFileInfo(sample).canonicalFilePath();
    plan.fingerprint = indexFormatLine();
    for (const QString &source : std::as_const(plan.sources))
        plan.fingerprint += fingerprintLine(QFileInfo(source));
    // Installing or removing a package changes what the documents say about it.
    QStringList local;
    if (QFileInfo(dpkgStatus).isFile() && !plan.sources.contains(QFileInfo(dpkgStatus).canonicalFilePath()))
        local << dpkgStatus;
    local << localFolders;
    for (const QString &path : std::as_const(local))
        if (QFileInfo::exists(path))
            plan.fingerprint += fingerprintLine(QFileInfo(path));
    return plan;
}

QString refreshMarkerPath(const QString &db)
{
    return QFileInfo(db).absolutePath() + QStringLiteral("/indexed");
}

QString refreshReason(const QString &db, const RefreshPlan &plan)
{
    const QFileInfo index(db);
    if (!index.exists() || index.size() == 0)
        return QStringLiteral("there is no index yet");
    QFile marker(refreshMarkerPath(db));
    if (!marker.open(QIODevice::ReadOnly))
        return QStringLiteral("no import has finished yet");
    const QByteArray done = marker.readAll();
    if (!done.startsWith(indexFormatLine()))
        return QStringLiteral("the index was made by an older version");
    if (done != plan.fingerprint)
        return QStringLiteral("the package lists changed");
    return {};
}

} // namespace server
