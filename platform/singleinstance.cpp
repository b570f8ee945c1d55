// Per-user local socket that keeps Trawlix to one running copy and carries peer messages.
#include "platform/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "trawlix.platform.instance")

namespace platform {

namespace {
// A peer line longer than this is not a command of ours; the connection is dropped.
constexpr qsizetype kMaxLine = 256;

// A folder that only this user can enter: made with owner-only access when missing, and
// accepted when it exists only if it is a real folder (no link) of this user's. Another user
// who made it first could otherwise hold the socket's name or listen in on it.
bool isPrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// Where the socket lives: the per-user runtime folder, or else a private folder of ours in the
// shared temporary folder, or, when someone else holds that name, one in the user's cache.
QString socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    const QString shared = QDir(QDir::tempPath()).filePath(QStringLiteral("trawlix-%1").arg(::getuid()));
    if (isPrivateFolder(shared))
        return shared;
    qCWarning(lcInstance) << shared << "is not a private folder of this user's; using the cache folder";
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::home().filePath(QStringLiteral(".cache"));
    QDir().mkpath(cache);
    const QString own = QDir(cache).filePath(QStringLiteral("trawlix-run"));
    if (isPrivateFolder(own))
        return own;
    return {};
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent), m_name(name.isEmpty() ? defaultName() : name)
{
    if (!m_name.startsWith(QLatin1Char('/'))) {
        const QString folder = socketFolder();
        // No private folder at all: a name nobody can reach, rather than one in a shared place.
        m_name = folder.isEmpty() ? QString() : QDir(folder).filePath(m_name);
    }
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName()
{
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("trawlix.socket"));
}

bool SingleInstance::isPrimary() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::sendToRunning(const QByteArray &line, int timeoutMs)
{
    if (m_name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::claim(int timeoutMs)
{
    if (isPrimary())
        return true;
    if (sendToRunning(raiseMessage(), timeoutMs)) {
        qCInfo(lcInstance) << "a copy is already running; asked it to come to the front";
        return false;
    }

    if (m_name.isEmpty()) {
        qCWarning(lcInstance) << "no private folder for the instance socket; running unguarded";
        return true;
    }
    m_server = new QLocalServer(this);
    // Only this user may talk to the running copy.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // Nobody answered, so the socket file is a leftover of a copy that was killed.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) {
            qCWarning(lcInstance) << "cannot listen on" << m_name << m_server->errorString();
            // Run anyway: a gadget that cannot guard its single copy is better than none.
            return true;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                QByteArray line = socket->readLine(kMaxLine + 2);
                if (!line.endsWith('\n')) {
                    socket->abort();
                    return;
                }
                line.chop(1);
                if (line.endsWith('\r'))
                    line.chop(1);
                if (line == raiseMessage())
                    emit raiseRequested();
                else if (!line.isEmpty())
                    emit messageReceived(line);
            }
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort();
        });
    }
}

} // namespace platform
