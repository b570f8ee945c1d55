// Reads the cache-site file the gadget writes when the user hands check-marked results over.
#include "downloader/cachesitelist.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace downloader {

namespace {

// The gadget always writes name="Search"; another name is read all the same.
const QRegularExpression kOpening(
    QStringLiteral(R"(^<cachesite\s+name="[^"]*"\s*>$)"), QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kClosing(
    QStringLiteral(R"(^</cachesite\s*>$)"), QRegularExpression::CaseInsensitiveOption);
// The address runs to the line's last ">", unquoted as the gadget writes it.
const QRegularExpression kItem(
    QStringLiteral(R"(^<cacheitem\s+href=(.*)>$)"), QRegularExpression::CaseInsensitiveOption);

CacheSiteEntry entryForLine(const QString &line)
{
    CacheSiteEntry entry;
    const QRegularExpressionMatch item = kItem.match(line);
    if (!item.hasMatch()) {
        entry.text = line;
        entry.refusal = QStringLiteral("not a page of the list");
        return entry;
    }
    entry.text = item.captured(1).trimmed();
    // A control character would let an address carry more than one address.
    for (const QChar c : entry.text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            entry.refusal = QStringLiteral("not a usable address");
            return entry;
        }
    }
    const QUrl url(entry.text, QUrl::TolerantMode);
    entry.refusal = refusalFor(url);
    if (entry.accepted())
        entry.url = url;
    return entry;
}

} // namespace

QString refusalFor(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return QStringLiteral("not a usable address");
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp"))
        return QStringLiteral("only web (http, https) and ftp addresses are fetched");
    if (url.host().isEmpty())
        return QStringLiteral("the address names no server");
    return {};
}

CacheSiteList parseCacheSite(const QByteArray &bytes)
{
    CacheSiteList list;
    QStringList lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (!text.isEmpty())
            lines.append(text);
    }
    if (lines.isEmpty()) {
        list.status = CacheSiteList::Status::Empty;
        return list;
    }
    // A list without both tags is not one the gadget wrote in full: nothing of it is fetched.
    if (lines.size() < 2 || !kOpening.match(lines.first()).hasMatch()
        || !kClosing.match(lines.last()).hasMatch()) {
        list.status = CacheSiteList::Status::Malformed;
        return list;
    }
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        list.entries.append(entryForLine(lines.at(i)));
    list.status = list.entries.isEmpty() ? CacheSiteList::Status::NoItems : CacheSiteList::Status::Ok;
    return list;
}

CacheSiteList readCacheSiteFile(const QString &path)
{
    CacheSiteList list;
    if (!QFileInfo(path).isFile()) {
        list.status = CacheSiteList::Status::Missing;
        return list;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        list.status = CacheSiteList::Status::Unreadable;
        return list;
    }
    // The gadget writes a line per checked result; anything far larger is not its list.
    constexpr qint64 kLimit = 16 * 1024 * 1024;
    if (file.size() > kLimit) {
        list.status = CacheSiteList::Status::Malformed;
        return list;
    }
    return parseCacheSite(file.readAll());
}

QString problemText(CacheSiteList::Status status, const QString &path)
{
    switch (status) {
    case CacheSiteList::Status::Ok:
        return {};
    case CacheSiteList::Status::Missing:
        return QStringLiteral("There is no list of pages to download: %1 was not found.").arg(path);
    case CacheSiteList::Status::Unreadable:
        return QStringLiteral("The list of pages to download (%1) cannot be read.").arg(path);
    case CacheSiteList::Status::Empty:
        return QStringLiteral("The list of pages to download (%1) is empty.").arg(path);
    case CacheSiteList::Status::Malformed:
        return QStringLiteral("The list of pages to download (%1) is damaged; nothing was fetched.")
            .arg(path);
    case CacheSiteList::Status::NoItems:
        return QStringLiteral("The list of pages to download (%1) names no pages.").arg(path);
    }
    return {};
}

} // namespace downloader
