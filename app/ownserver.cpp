// Finding and, without a service manager, starting the user's own search server.
#include "app/ownserver.h"

#include "platform/userunit.h"
#include "search/mirror.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcOwnServer, "trawlix.ownserver", QtInfoMsg)

namespace {

// Something accepts connections on 127.0.0.1:port.
bool answers(quint16 port)
{
    // Loopback refuses at once when nothing listens, so this blocking connect returns quickly. The
    // descriptor is closed whether or not the connect succeeds, and close-on-exec keeps it out of
    // the servers started later.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Input comes from the null device, and both output streams are appended to one file. Returns
// nullopt when the process cannot be started; otherwise returns the id of the detached process.
std::optional<qint64> startDetached(
    const QString &program, const QStringList &arguments, const QString &logFile)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    // With no log file, the output is thrown away rather than mixed into the gadget's own.
    const QString log = logFile.isEmpty() ? QProcess::nullDevice() : logFile;
    process.setStandardOutputFile(log, QIODevice::Append);
    process.setStandardErrorFile(log, QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return std::nullopt;
    return pid;
}

} // namespace

quint16 ownServerPort(const QString &installFolder)
{
    // Only a plain http address on this machine counts as the user's own server; https, or any
    // other host, gives 0.
    const QUrl url(QString::fromLocal8Bit(mirrorUrlForCity(installFolder, QByteArray(defaultMirrorCity))));
    if (url.scheme() != QLatin1String("http"))
        return 0;
    const QString host = url.host();
    if (host != QLatin1String("localhost") && !QHostAddress(host).isLoopback())
        return 0;
    const int port = url.port(80);
    return port > 0 && port <= 65535 ? quint16(port) : 0;
}

std::optional<qint64> startOwnServer(const OwnServerStart &start)
{
    // Port 0 means the address names no server here; a port that already answers needs no start.
    if (start.port == 0 || answers(start.port))
        return std::nullopt;
    if (!QFileInfo(start.program).isExecutable()) {
        qCWarning(lcOwnServer).noquote()
            << "cannot start the search server:" << start.program << "is missing";
        return std::nullopt;
    }
    // The folder is created first, so that appending to the log can open the file.
    if (!start.logFile.isEmpty())
        QDir().mkpath(QFileInfo(start.logFile).absolutePath());
    const std::optional<qint64> pid = startDetached(start.program,
        { QStringLiteral("serve"), QStringLiteral("--port"), QString::number(start.port) }, start.logFile);
    if (!pid) {
        qCWarning(lcOwnServer).noquote() << "cannot start the search server" << start.program;
        return std::nullopt;
    }
    // Serving first: the refresh writes the index while the server already answers from it.
    const QDeadlineTimer deadline(start.waitMs);
    // Polls every 20 ms. Signal 0 only checks that the process still exists, so a server that
    // exits early ends the wait at once. On a timeout or an exit, the pid is still returned but no
    // refresh is started.
    while (!answers(start.port)) {
        if (deadline.hasExpired() || ::kill(pid_t(*pid), 0) != 0) {
            qCWarning(lcOwnServer).noquote() << "the search server did not start on port" << start.port;
            return pid;
        }
        QThread::msleep(20);
    }
    // The refresh's own pid is neither kept nor waited for.
    if (!start.refreshArguments.isEmpty())
        startDetached(start.program, start.refreshArguments, start.logFile);
    qCInfo(lcOwnServer).noquote() << "started the search server on 127.0.0.1:" + QString::number(start.port);
    return pid;
}

void keepOwnServerReachable(const QString &installFolder)
{
    const quint16 port = ownServerPort(installFolder);
    if (port == 0)
        return;
    // The result of placing the socket is passed to the unit start; the gadget then starts no
    // process itself.
    if (platform::serviceManagerRuns()) {
        const QString unit = QStringLiteral("trawlix-server.socket");
        const bool moved
            = platform::placeUserSocket(unit, QStringLiteral("127.0.0.1:") + QString::number(port));
        platform::startEnabledUserUnit(unit, moved);
        return;
    }
    OwnServerStart start;
    // The server binary is expected beside the gadget's own executable; the returned pid is not
    // used.
    start.program = QCoreApplication::applicationDirPath() + QStringLiteral("/trawlix-server");
    start.port = port;
    start.logFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/trawlix/server/trawlix-server.log");
    startOwnServer(start);
}
