// Per-user local socket that keeps Trawlix to one running copy and carries peer messages.
#include "platform/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "trawlix.platform.instance")

namespace platform {

namespace {
// A peer line longer than this is not a command of ours; the connection is dropped.
constexpr qsizetype kMaxLine = 256;
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent), m_name(name.isEmpty() ? defaultName() : name)
{
    if (!m_name.startsWith(QLatin1Char('/'))) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QDir(runtime).exists())
            m_name = QDir(runtime).filePath(m_name);
    }
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("trawlix.socket"));
    return QStringLiteral("trawlix-%1").arg(::getuid());
}

bool SingleInstance::isPrimary() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::sendToRunning(const QByteArray &line, int timeoutMs)
{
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
