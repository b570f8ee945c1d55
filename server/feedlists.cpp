// Where the user's feed subscriptions are written down.
#include "server/feedlists.h"

#include "server/feedparser.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace server {

namespace {

// Lists above this size are refused before any byte is read, so a huge file never lands in memory.
constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;

} // namespace

// Keeps only http and https addresses that have a host, in file order and each once. A quoted
// address followed by tags yields the address without its quotes. Lines such as "query:" or
// "exec:" fail the scheme test and are dropped.
QStringList newsboatUrls(const QString &text)
{
    QStringList urls;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The address ends at the first blank; it may be written in double quotes.
        QString url = line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('\t'), 0, 0);
        if (url.size() >= 2 && url.startsWith(QLatin1Char('"')) && url.endsWith(QLatin1Char('"')))
            url = url.mid(1, url.size() - 2);
        const QUrl u(url);
        if ((u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))
            && !u.host().isEmpty() && !urls.contains(url))
            urls += url;
    }
    return urls;
}

FeedList readFeedList(const QString &name, const QString &path)
{
    FeedList list;
    list.name = name;
    list.path = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        list.error = f.errorString();
        return list;
    }
    if (f.size() > kMaxListBytes) {
        list.error = QStringLiteral("the list is larger than 16 MB");
        return list;
    }
    const QByteArray data = f.readAll();
    // The file name alone picks the format. Any file called "urls" is read as newsboat's, and
    // everything else as OPML, whose reader fills list.error.
    if (QFileInfo(path).fileName() == QLatin1String("urls"))
        list.urls = newsboatUrls(QString::fromUtf8(data));
    else
        list.urls = opmlFeedUrls(data, &list.error);
    return list;
}

QList<FeedList> findFeedLists(const QString &home, const QString &configHome)
{
    QList<FeedList> lists;
    // newsboat keeps ~/.newsboat when it exists, else the XDG folder.
    for (const QString &path : QStringList {
             home + QStringLiteral("/.newsboat/urls"), configHome + QStringLiteral("/newsboat/urls") }) {
        // Only the first newsboat list found is read, so ~/.newsboat/urls hides the XDG one when
        // both exist.
        if (QFileInfo(path).isFile()) {
            lists += readFeedList(QStringLiteral("newsboat"), path);
            break;
        }
    }
    const QString liferea = configHome + QStringLiteral("/liferea/feedlist.opml");
    if (QFileInfo(liferea).isFile())
        lists += readFeedList(QStringLiteral("Liferea"), liferea);
    return lists;
}

} // namespace server
