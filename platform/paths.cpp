// Case-insensitive resolution of data paths written with either separator.
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace platform {

// Builds the result one component at a time. A component that exists as spelled is kept; otherwise
// the folder listing is searched without regard to case. Example: with "data/searches" on disk,
// "data\Searches\new" becomes "data/searches/new", and "new", which matches nothing, keeps its
// spelling.
QString realPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty())
        return p;

    const bool absolute = p.startsWith(QLatin1Char('/'));
    // SkipEmptyParts drops doubled, leading and trailing separators. The leading "/" comes back
    // through absolute, and the trailing one is restored after the loop.
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    bool stillExists = true;
    for (const QString &part : parts) {
        QString chosen = part;
        if (stillExists && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QString dirPath = current.isEmpty() ? QStringLiteral(".") : current;
            if (!QFileInfo::exists(dirPath + QLatin1Char('/') + part)) {
                const QStringList entries = QDir(dirPath).entryList(
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                // Once a component is missing, nothing below it can exist, so later components
                // skip the disk. When several entries differ only in case, the first one the
                // listing gives wins.
                stillExists = false;
                for (const QString &e : entries) {
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        chosen = e;
                        stillExists = true;
                        break;
                    }
                }
            }
        }
        // This keeps "/" from being doubled after the root of an absolute path: "/" plus "home"
        // gives "/home".
        if (current.isEmpty() || current.endsWith(QLatin1Char('/')))
            current += chosen;
        else
            current += QLatin1Char('/') + chosen;
    }
    if (p.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    return current;
}

// No separator is inserted, so base must end with one.
QString dataPath(const QString &base, const QString &relative)
{
    return realPath(base + relative);
}

QByteArray shortPathName(const QByteArray &path)
{
    // Linux file systems have no 8.3 names.
    return path;
}

} // namespace platform
