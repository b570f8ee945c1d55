// The per-user installation folder: reading "InstallDir" and laying the folder out on first start.
#include "settings/userinstallation.h"

#include "platform/paths.h"
#include "platform/privatefiles.h"
#include "platform/savefile.h"
#include "settings/moxabelregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

namespace {

// A %NAME% in a folder value: from its first % to past its last.
struct VariableReference {
    // Index of the opening %; end is one past the closing %, so end - start - 2 is the length of
    // NAME.
    qsizetype start;
    qsizetype end;
};

// The %NAME% references of text, left to right, NAME a letter or _ followed by letters, digits
// and _; a % that starts none is plain text. (A scan: no regular expression engine at start-up.)
QList<VariableReference> variableReferences(const QString &text)
{
    // Only ASCII letters or _ can start a name, so a non-ASCII letter after % leaves that % as
    // plain text.
    const auto isStart = [](QChar c) { return (c.isLetter() && c.unicode() < 128) || c == QLatin1Char('_'); };
    const auto isPart = [&](QChar c) { return isStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); };
    QList<VariableReference> refs;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A % at the very end, or one followed by a digit, space or another %, starts no reference
        // and is skipped.
        if (text.at(i) != QLatin1Char('%') || i + 1 >= text.size() || !isStart(text.at(i + 1)))
            continue;
        qsizetype k = i + 2;
        while (k < text.size() && isPart(text.at(k)))
            ++k;
        // If the name run does not end on %, nothing is recorded and the scan resumes just after
        // this %. For "%A%B%": %A% is found, then the scan goes on from B, and the last % has
        // nothing after it, so "B%" stays plain text.
        if (k < text.size() && text.at(k) == QLatin1Char('%')) {
            refs.append({ i, k + 1 });
            // The closing % is consumed here, so it cannot also open the next reference.
            i = k;
        }
    }
    return refs;
}

QString homeFolder(const QProcessEnvironment &env)
{
    const QString home = env.value(QStringLiteral("HOME"));
    // A relative or empty HOME is not used as a base; QDir::homePath() is used instead.
    return QDir::isAbsolutePath(home) ? home : QDir::homePath();
}

QString dataHome(const QProcessEnvironment &env)
{
    const QString dataHome = env.value(QStringLiteral("XDG_DATA_HOME"));
    // An unset, empty or relative XDG_DATA_HOME falls back to HOME plus /.local/share, the XDG
    // rule.
    return QDir::isAbsolutePath(dataHome) ? dataHome : homeFolder(env) + QStringLiteral("/.local/share");
}

QString problemText(const QString &what, const QString &hivePath, const QProcessEnvironment &env)
{
    // what completes the sentence about the setting, and the default folder is offered as the way
    // out. The hive path is added only when the caller knows it.
    QString text
        = QStringLiteral("Trawlix cannot start: the setting \"InstallDir\" %1.\n\n"
                         "Trawlix keeps its searches and settings in that folder. Remove the setting "
                         "to use %2, or set it to a full path Trawlix may write to.")
              .arg(what, defaultInstallFolder(env));
    if (!hivePath.isEmpty())
        text += QStringLiteral("\nThe setting is in %1.").arg(hivePath);
    return text;
}

QString folderProblem(const QString &folder, const QString &why)
{
    // Used once the setting itself was valid but the folder it names cannot be used.
    return QStringLiteral(
        "Trawlix cannot start: its installation folder %1 %2.\n\n"
        "Trawlix keeps its searches and settings in that folder; the setting \"InstallDir\" "
        "names it.")
        .arg(folder, why);
}

// Why folder could not be made: the nearest part of it that exists is a file, or cannot be written.
QString whyNotMade(const QString &folder)
{
    QString existing = folder;
    // Walks up the parents until one exists. The root's path() is itself, so the loop ends there
    // at the latest. For /home/u/a/b where /home/u/a is a file, existing ends as /home/u/a.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing)
        existing = QFileInfo(existing).path();
    const QFileInfo info(existing);
    if (info.exists() && !info.isDir())
        return QStringLiteral("cannot be created, because %1 is a file").arg(existing);
    if (info.exists() && !info.isWritable())
        return QStringLiteral("cannot be created, because %1 cannot be written").arg(existing);
    // The nearest existing parent looks usable, so no specific reason can be given.
    return QStringLiteral("cannot be created");
}

// Something is there under that name, a link that leads nowhere included.
bool taken(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link reads as absent. isSymLink() catches it, so
    // nothing is later written through it.
    return info.exists() || info.isSymLink();
}

// Every file of the installation holds the user's searches, pages or settings. When the
// setting names the home folder itself, only Trawlix's own parts of it are changed.
bool makeInstallationPrivate(const QString &root, const QProcessEnvironment &env)
{
    // Canonical paths are compared, so a home reached through a link or "..", or written with a
    // trailing slash, is still recognised.
    if (QFileInfo(root).canonicalFilePath() != QFileInfo(homeFolder(env)).canonicalFilePath())
        return platform::makeTreePrivate(root);
    bool ok = true;
    // Inside a home folder, only top-level entries whose names match one of these four in any
    // letter case are made private.
    for (const QString &part :
        QDir(root).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        static const QStringList kOwn { QStringLiteral("searches"), QStringLiteral("channels"),
            QStringLiteral("resources"), QStringLiteral("delivery") };
        if (kOwn.contains(part.toLower()))
            ok = platform::makeTreePrivate(root + QLatin1Char('/') + part) && ok;
    }
    return ok;
}

// Derived ports start here, below the kernel's range for outgoing connections.
constexpr uint kFirstUserPort = 10000;
// Ports are taken from 10000 to 29999: 20000 ports, starting at kFirstUserPort.
constexpr uint kUserPorts = 20000;
constexpr int kPortTries = 64;

} // namespace

quint16 chooseServerPort(uint uid, const std::function<bool(quint16)> &isFree)
{
    // For uid 1000 the first try is 11000, then 11001, and so on. For uid 19990 the tenth try
    // wraps: (19990 + 10) % 20000 = 0, giving port 10000.
    const uint first = uid % kUserPorts;
    for (int i = 0; i < kPortTries; ++i) {
        const auto port = quint16(kFirstUserPort + (first + uint(i)) % kUserPorts);
        if (isFree(port))
            return port;
    }
    // Reached only after all 64 ports were refused.
    return 0;
}

bool loopbackPortFree(quint16 port)
{
    // SOCK_CLOEXEC keeps this probe descriptor from leaking into a process started while it is
    // open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket that cannot be made counts as a busy port, so the caller moves on to the next one.
    if (fd < 0)
        return false;
    // As a listening server binds: connections that ended a moment ago do not hold the port.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is closed at once. The result only tells whether binding worked at this moment.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

QByteArray newMirrorList(quint16 port)
{
    return QByteArrayLiteral("[Mirrors]\r\nSan Francisco=http://127.0.0.1:") + QByteArray::number(port)
        + QByteArrayLiteral("/wp-bin\r\n");
}

QString defaultInstallFolder(const QProcessEnvironment &env)
{
    return dataHome(env) + QStringLiteral("/trawlix");
}

InstallFolder installFolderFromValue(
    const std::optional<QByteArray> &value, const QString &hivePath, const QProcessEnvironment &env)
{
    if (!value)
        return { defaultInstallFolder(env), {} };
    QByteArray bytes = *value;
    // A value read into a NUL-filled buffer ends at its first NUL.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    // The bytes are decoded in the local 8-bit encoding.
    const QString raw = QString::fromLocal8Bit(bytes);
    // A value made only of whitespace is treated as empty.
    if (raw.trimmed().isEmpty())
        return { {}, problemText(QStringLiteral("is empty, so it names no folder"), hivePath, env) };

    QString expanded;
    qsizetype from = 0;
    // Rebuilds the value by copying the text between references and substituting each reference in
    // turn.
    for (const VariableReference &ref : variableReferences(raw)) {
        // For "%HOME%/x", start is 0 and end is 6, so mid(1, 4) yields "HOME".
        const QString name = raw.mid(ref.start + 1, ref.end - ref.start - 2);
        QString text;
        // XDG_DATA_HOME and HOME go through the helpers, so they always expand to something
        // absolute. Any other name must be set and non-empty, or the whole value is rejected.
        if (name == QLatin1String("XDG_DATA_HOME"))
            text = dataHome(env);
        else if (name == QLatin1String("HOME"))
            text = homeFolder(env);
        else if (env.contains(name) && !env.value(name).isEmpty())
            text = env.value(name);
        else
            return { {},
                problemText(QStringLiteral("(\"%1\") refers to %%2%, which is not set").arg(raw, name),
                    hivePath, env) };
        expanded += QStringView(raw).mid(from, ref.start - from) + text;
        from = ref.end;
    }
    // The text after the last reference, or the whole value when there is none.
    expanded += QStringView(raw).mid(from);
    // This runs after expansion, so backslashes coming from variable values also become
    // separators.
    expanded.replace(QLatin1Char('\\'), QLatin1Char('/'));

    if (!QDir::isAbsolutePath(expanded))
        return { {}, problemText(QStringLiteral("(\"%1\") is not a full path").arg(raw), hivePath, env) };
    // cleanPath runs before the root check, so a value like "/tmp/.." becomes "/" and is caught as
    // the root.
    const QString folder = QDir::cleanPath(expanded);
    if (QDir(folder).isRoot())
        return { {},
            problemText(
                QStringLiteral("(\"%1\") names the root of the file system").arg(raw), hivePath, env) };
    return { folder, {} };
}

InstallFolder readInstallFolder(MoxabelRegistry &registry, const QString &hivePath)
{
    return installFolderFromValue(
        registry.readStringValue(QStringLiteral("Machine"), QStringLiteral("InstallDir")), hivePath);
}

UserInstallation ensureUserInstallation(const InstallFolder &where, const UserInstallationSources &from)
{
    UserInstallation result;
    // folder is filled in even on failure. It is empty whenever a problem came with where.
    result.folder = where.path;
    if (!where.problem.isEmpty() || where.path.isEmpty()) {
        result.problem = where.problem;
        return result;
    }
    const QString root = where.path;

    const QFileInfo rootInfo(root);
    if (rootInfo.exists() && !rootInfo.isDir()) {
        result.problem = folderProblem(root, QStringLiteral("is a file, not a folder"));
        return result;
    }
    if (!rootInfo.exists()) {
        // mkpath makes any missing parents. A made root is recorded as ".".
        if (!QDir().mkpath(root)) {
            result.problem = folderProblem(root, whyNotMade(root));
            return result;
        }
        result.made << QStringLiteral(".");
    } else if (!rootInfo.isWritable()) {
        result.problem = folderProblem(root, QStringLiteral("cannot be written"));
        return result;
    }

    // Found whatever their spelling on disk, so a folder made as "searches" is used, not doubled.
    auto inFolder
        = [&root](const QString &relative) { return platform::dataPath(root, QLatin1Char('/') + relative); };
    auto relativeName = [&root](const QString &path) { return QDir(root).relativeFilePath(path); };

    // mkpath also makes the Searches and Delivery parents when they are missing.
    for (const QString &relative : { QStringLiteral("Searches/results"), QStringLiteral("Channels"),
             QStringLiteral("resources"), QStringLiteral("Delivery/User") }) {
        const QString path = inFolder(relative);
        if (QFileInfo(path).isDir())
            continue;
        // A file or dangling link under a needed name ends the start here, before the resource
        // copies, the mirror list and the link.
        if (taken(path) || !QDir().mkpath(path)) {
            result.problem
                = folderProblem(root, QStringLiteral("is incomplete: %1 %2").arg(path, whyNotMade(path)));
            return result;
        }
        result.made << relativeName(path);
    }

    const QDir shipped(from.dataDir + QStringLiteral("/resources"));
    if (!from.dataDir.isEmpty() && shipped.exists()) {
        // Only plain files are copied, one level deep and in name order. A file already present is
        // kept, so user edits survive. A failed copy is only a warning.
        for (const QString &name : shipped.entryList(QDir::Files, QDir::Name)) {
            const QString target = inFolder(QStringLiteral("resources/") + name);
            if (taken(target))
                continue;
            if (QFile::copy(shipped.filePath(name), target))
                result.made << relativeName(target);
            else
                result.warnings << QStringLiteral("cannot copy %1 to %2").arg(shipped.filePath(name), target);
        }
    }

    const QString mirrors = inFolder(QStringLiteral("Channels/mirrors.ini"));
    // The mirror list is written only when none exists and the caller supplied one.
    if (!taken(mirrors) && !from.mirrorList.isEmpty()) {
        QString why;
        if (platform::saveWholeFile(mirrors, from.mirrorList, &why))
            result.made << relativeName(mirrors);
        else
            result.warnings << QStringLiteral("cannot write %1: %2").arg(mirrors, why);
    }

    // A link rather than a copy: an upgraded package brings the new downloader to every user.
    const QString downloader = inFolder(QStringLiteral("RufoDownloader"));
    // The link is skipped when the installed downloader is missing or not executable, or when
    // either name is already taken.
    if (!from.downloader.isEmpty() && QFileInfo(from.downloader).isExecutable() && !taken(downloader)
        && !taken(inFolder(QStringLiteral("RufoDownloader.exe")))) {
        if (QFile::link(from.downloader, downloader))
            result.made << relativeName(downloader);
        else
            result.warnings << QStringLiteral("cannot link %1 to %2").arg(downloader, from.downloader);
    }

    // The privacy pass runs on every start, not only when the folder was just made. It uses the
    // process environment, not the one given when the folder was chosen.
    if (!makeInstallationPrivate(root, QProcessEnvironment::systemEnvironment()))
        result.warnings << QStringLiteral("cannot make every file of %1 private to its user").arg(root);

    // Warnings are logged here once and also returned to the caller.
    for (const QString &warning : std::as_const(result.warnings))
        qCWarning(lcSettings).noquote() << warning;
    return result;
}
