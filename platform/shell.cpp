// Hands results and programs to the desktop: the launch shortcut, the browser or mail program, the
// downloader.
#include "platform/shell.h"

#include "platform/desktopopen.h"
#include "platform/logging.h"
#include "platform/paths.h"
#include "platform/savefile.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

// The default starter is QProcess::startDetached; m_openUrl stays empty, so handOn goes to
// openInDesktop until a test sets an opener.
Shell::Shell()
    : m_start([](const QString &program, const QStringList &args) {
        return QProcess::startDetached(program, args);
    })
{ }

bool Shell::handOn(const QUrl &url, const OpenFailed &failed) const
{
    // A test opener gets only the url, while openInDesktop also gets the owner and failed so that
    // it can report a late refusal.
    const bool started = m_openUrl ? m_openUrl(url) : openInDesktop(url, m_owner, failed);
    // When the open could not even start, failed is run here, so callers need no check of their
    // own.
    if (!started && failed)
        failed();
    return started;
}

bool Shell::isOpenableUrl(const QString &url, QUrl *parsed, const QString &localFolder)
{
    // Every check below runs on the trimmed text, and openResult writes that same trimmed text
    // into the launch file.
    const QString text = url.trimmed();
    // A CR or LF would add lines of its own to the launch file.
    for (const QChar c : text) {
        // This refuses tabs as well as CR and LF: every character below 0x20, and DEL (0x7f).
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    const QUrl u(text, QUrl::TolerantMode);
    if (!u.isValid() || u.isRelative())
        return false;
    const QString scheme = u.scheme(); // QUrl keeps schemes in lower case
    if (scheme == QLatin1String("file")) {
        // Where the file really is, every link and ".." followed, must lie inside the folder.
        const QString folder = localFolder.isEmpty() ? QString() : QFileInfo(localFolder).canonicalFilePath();
        const QFileInfo file(u.toLocalFile());
        // canonicalFilePath is empty for a file that does not exist, which refuses it.
        const QString real = file.canonicalFilePath();
        if (folder.isEmpty() || real.isEmpty() || !QFileInfo(real).isFile() || !u.host().isEmpty()
            || !real.startsWith(folder + QLatin1Char('/')))
            return false;
        if (parsed)
            *parsed = QUrl::fromLocalFile(real);
        return true;
    }
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("ftp");
    const bool mail = scheme == QLatin1String("mailto");
    if (!web && !mail)
        return false;
    // "http:foo" parses with an empty host and is refused here.
    if (web && u.host().isEmpty())
        return false;
    // "mailto:" with no address has an empty path.
    if (mail && u.path().isEmpty())
        return false;
    if (parsed)
        *parsed = u;
    return true;
}

QByteArray Shell::launchFileBytes(const QString &url)
{
    return QByteArrayLiteral("[InternetShortcut]\r\n") + QByteArrayLiteral("URL=") + url.toLocal8Bit()
        + QByteArrayLiteral("\r\n");
}

QString Shell::launchFilePath(const QString &pathToDog)
{
    return dataPath(pathToDog, QStringLiteral("\\searches\\launch.url"));
}

bool Shell::writeLaunchFile(const QString &pathToDog, const QString &url)
{
    const QString path = launchFilePath(pathToDog);
    QString why;
    if (!saveWholeFile(path, launchFileBytes(url), &why)) {
        qCWarning(lcPlatform) << "cannot write the launch file" << path << why;
        return false;
    }
    return true;
}

bool Shell::openResult(const QString &pathToDog, const QString &url, const std::function<void()> &beforeOpen,
    const OpenFailed &failed) const
{
    QUrl target;
    if (!isOpenableUrl(url, &target, localFolder())) {
        qCInfo(lcPlatform) << "refused to open" << url;
        return false;
    }
    // The result is ignored on purpose: a launch file that cannot be written still lets the result
    // open.
    writeLaunchFile(pathToDog, url.trimmed());
    if (beforeOpen)
        beforeOpen();
    if (!handOn(target, failed)) {
        qCInfo(lcPlatform) << "the desktop could not open" << target;
        return false;
    }
    return true;
}

bool Shell::startDetached(const QString &program, const QStringList &args) const
{
    QString chosen = program;
    // For example, "tool.exe" that does not exist but "tool" does: "tool" is started.
    if (!QFileInfo::exists(chosen) && chosen.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        const QString bare = chosen.chopped(4);
        if (QFileInfo::exists(bare))
            chosen = bare;
    }
    // setProcessStarter can set an empty starter, and then nothing can start.
    if (!m_start)
        return false;
    const bool started = m_start(chosen, args);
    if (!started)
        qCWarning(lcPlatform) << "could not start" << chosen;
    return started;
}

bool Shell::openFolder(const QString &path, const OpenFailed &failed) const
{
    if (!handOn(QUrl::fromLocalFile(path), failed)) {
        qCInfo(lcPlatform) << "the desktop could not open the folder" << path;
        return false;
    }
    return true;
}

} // namespace platform
